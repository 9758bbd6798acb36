// Cost per voice-sample of a polyphonic graph: a note source driving a
// chain of 30 modules per voice, summed into one sink, at 1, 8 and 64
// sounding voices.
#include <benchmark/benchmark.h>

#include "BenchGraph.h"

static void BM_VoiceSample(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  bench::Engine e(512);
  e.top->m_polyphony = static_cast<int16_t>(voices);
  auto* keys = e.Add<bench::Keys>();
  UPlug* prev = keys->GetPlug(2);
  for (int i = 0; i < 30; ++i) {
    auto* s = e.Add<bench::Smooth>();
    ug_base::ConnectPlugs(prev, s->GetPlug(0));
    prev = s->GetPlug(1);
  }
  auto* sink = e.Add<bench::Sink>();
  ug_base::ConnectPlugs(prev, sink->GetPlug(0));
  keys->GetPlug(1)->SetDefaultText("-1");
  e.Start();
  for (int v = 0; v < voices; ++v)
    keys->QueueMidiEvent(e.master->m_clock, PackMidi(0x90, uint8_t(30 + v), 100), keys->GetPlug(0));
  e.master->ProcessSamples(512);
  for (auto _ : state) e.master->ProcessSamples(512);
  benchmark::DoNotOptimize(sink->sum);
  state.counters["voice_samples"] = benchmark::Counter(
      double(voices) * 512, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoiceSample)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);
