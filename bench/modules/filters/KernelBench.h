// Shared reporting of the kernel benchmarks: the samples one iteration
// processes, as items per second and as time per voice-sample (one kernel
// call serves one voice), the figure the whole-patch benchmarks print too.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

inline void ReportPerVoiceSample(benchmark::State& state, int64_t voiceSamplesPerIteration) {
  const int64_t total = static_cast<int64_t>(state.iterations()) * voiceSamplesPerIteration;
  state.SetItemsProcessed(total);
  state.counters["per_voice_sample"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace bench
