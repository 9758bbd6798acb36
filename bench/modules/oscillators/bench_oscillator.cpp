// Cost of the oscillator kernels per engine block: static and running
// pitch, phase modulation, sync, noise, and the phase distortion oscillator.
#include <benchmark/benchmark.h>

#include "bench/modules/filters/KernelBench.h"
#include "modules/oscillators/ug_oscillator2.h"
#include "modules/oscillators/ug_oscillator_pd.h"
#include "tests/modules/oscillators/OscFixture.h"

namespace {

using tw::test::osc::OscGraph;
using tw::test::osc::Signal;

enum Mode { STATIC, PITCH_RUNS, PM_RUNS, SYNC_RUNS };

// Times engine blocks of a started graph.
void RunGraph(benchmark::State& state, OscGraph& g) {
  for (auto _ : state) {
    g.g.master->ProcessSamples(64);
    // Emptied after each block so that the recording does not grow with the number of iterations.
    g.tape->samples.clear();
  }
  // Must equal the block length passed to ProcessSamples, or the time per sample is scaled
  // wrongly.
  bench::ReportPerVoiceSample(state, 64);
}

void BM_Oscillator(benchmark::State& state) {
  OscGraph g;
  auto* osc = g.g.Add<ug_oscillator2>();
  osc->waveform = static_cast<int16_t>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  Signal* pitch = g.Feed(osc, ug_oscillator2::PN_PITCH, 0.5f);
  Signal* pm = g.Feed(osc, ug_oscillator2::PN_PHASE_MOD, 0.0f);
  Signal* sync = g.Feed(osc, ug_oscillator2::PN_SYNC, 0.0f);
  g.Record(osc, ug_oscillator2::PN_OUT);
  // Ramps from 0.5 to just under 0.6, then drops back every 4096 samples.
  if (mode == PITCH_RUNS) pitch->fn = [](uint32_t t) { return 0.5f + 0.1f * float(t % 4096) / 4096.0f; };
  if (mode == PM_RUNS) pm->fn = [](uint32_t t) { return float(t % 100) / 400.0f; };
  // One rising edge per 73 samples; as 73 and the 64-sample block share no factor, the edges fall
  // at changing offsets within the block.
  if (mode == SYNC_RUNS) sync->fn = [](uint32_t t) { return t % 73 < 36 ? -0.5f : 0.5f; };
  g.Start();
  // Only the input under test is set running, after Start; the others hold the value given to
  // Feed, and in STATIC mode all three do.
  if (mode == PITCH_RUNS) pitch->Run();
  if (mode == PM_RUNS) pm->Run();
  if (mode == SYNC_RUNS) sync->Run();
  RunGraph(state, g);
}
// Selected pairs rather than every combination: each running input is timed with one waveform, and
// the static case with three.
BENCHMARK(BM_Oscillator)
    ->ArgNames({"wave", "mode"})
    ->Args({ug_oscillator2::WS_SAW, STATIC})
    ->Args({ug_oscillator2::WS_SAW, PITCH_RUNS})
    ->Args({ug_oscillator2::WS_SINE, PM_RUNS})
    ->Args({ug_oscillator2::WS_SAW, SYNC_RUNS})
    ->Args({ug_oscillator2::WS_PULSE, STATIC})
    ->Args({ug_oscillator2::WS_PINK_NOISE, STATIC});

// Pitch and depth are never set running, so this times fixed inputs only; the argument selects
// wave1 while wave2 stays at 3.
void BM_PhaseDistOsc(benchmark::State& state) {
  OscGraph g;
  auto* osc = g.g.Add<ug_oscillator_pd>();
  osc->wave1 = static_cast<int16_t>(state.range(0));
  osc->wave2 = 3;
  g.Feed(osc, ug_oscillator_pd::PN_PITCH, 0.5f);
  g.Feed(osc, ug_oscillator_pd::PN_DEPTH, 0.4f);
  g.Record(osc, ug_oscillator_pd::PN_OUT);
  g.Start();
  RunGraph(state, g);
}
BENCHMARK(BM_PhaseDistOsc)->Arg(0)->Arg(7);

}  // namespace
