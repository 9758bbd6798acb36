// What one plug-in instance of the 8-voice subtractive project costs before
// it plays: its start (open, sample rate, block size, resume, close) and the
// memory it holds while playing. The memory figures are read from the
// process (/proc/self/statm, getrusage) around instances that are all kept
// open, so the allocator cannot hand one instance's freed pages to the next:
//  - BM_Memory: per instance, the resident bytes and minor page faults
//    added by opening it at host block 64 and playing one second of
//    chords; with flood:1, first one call of as many controller values as
//    the entry takes at block 64 (every event of the pool's host reserve
//    for one "MIDI In" in flight at once). Runs first, in a fresh process.
//  - BM_Start: the time to open and close an instance, with the allocator
//    told to map every large block afresh and unmap it when freed, so each
//    start pays for the pages it writes, as the first instance a host
//    loads does.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/midi/TimedMidiQueue.h"
#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"
#include "bench/tw_vst/BenchPlugin.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 64;
constexpr int kInstances = 8;

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

AEffect* Open() { return tw::bench::OpenPlugin(tw::test::SubtractiveProject("8"), float(kRate), kBlock); }
void Close(AEffect* effect) { effect->dispatcher(effect, effClose, 0, 0, nullptr, 0); }

// One second at block 64: an 8-note chord every quarter second, released
// after 0.2 s; with flood, first one call of the entry's capacity of
// controller values.
void Play(AEffect* effect, bool flood) {
  std::vector<float> left(kBlock), right(kBlock);
  float* ins[1] = {nullptr};
  float* outs[2] = {left.data(), right.data()};
  platform::vst2::VstEventBlock events;
  if (flood) {
    const size_t count = tw::HostEventCapacity(kBlock);
    for (size_t i = 0; i < count; ++i) events.addMidi(int32_t(i * kBlock / count), 0xB0, 1, uint8_t(i % 128));
    effect->dispatcher(effect, effProcessEvents, 0, 0, events.events(), 0);
    effect->processReplacing(effect, ins, outs, kBlock);
  }
  const long quarter = kRate / 4, held = kRate / 5;
  for (long t = 0; t < kRate; t += kBlock) {
    events.clear();
    for (long s = t; s < t + kBlock; ++s)
      for (int v = 0; v < 8; ++v) {
        if (s % quarter == 0) events.addMidi(int32_t(s - t), 0x90, uint8_t(48 + 3 * v + s / quarter), 100);
        if (s % quarter == held) events.addMidi(int32_t(s - t), 0x80, uint8_t(48 + 3 * v + s / quarter), 0);
      }
    if (!events.empty()) effect->dispatcher(effect, effProcessEvents, 0, 0, events.events(), 0);
    effect->processReplacing(effect, ins, outs, kBlock);
  }
}

void BM_Memory(benchmark::State& state) {
  platform::MessageSink::SetEchoToStderr(false);
  const bool flood = state.range(0) != 0;
  std::vector<AEffect*> open;
  const long resident = ResidentBytes(), faults = MinorFaults();
  for (auto _ : state) {
    AEffect* effect = Open();
    if (!effect) {
      state.SkipWithError("the subtractive project did not load");
      break;
    }
    Play(effect, flood);
    open.push_back(effect);
  }
  const double n = open.empty() ? 1.0 : double(open.size());
  state.counters["resident_bytes"] = double(ResidentBytes() - resident) / n;
  state.counters["minor_faults"] = double(MinorFaults() - faults) / n;
  for (AEffect* effect : open) Close(effect);
  platform::MessageSink::Drain();
}

void BM_Start(benchmark::State& state) {
  platform::MessageSink::SetEchoToStderr(false);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // a fixed threshold: no reuse of freed large blocks
  const long faults = MinorFaults();
  for (auto _ : state) {
    AEffect* effect = Open();
    if (!effect) {
      state.SkipWithError("the subtractive project did not load");
      break;
    }
    Close(effect);
  }
  state.counters["minor_faults"] = double(MinorFaults() - faults) / double(std::max<int64_t>(state.iterations(), 1));
  platform::MessageSink::Drain();
}

BENCHMARK(BM_Memory)->ArgNames({"flood"})->Arg(0)->Arg(1)->Iterations(kInstances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Start)->Unit(benchmark::kMillisecond);

}  // namespace
