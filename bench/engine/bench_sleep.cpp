// 1000 modules whose inputs are static (they sleep after one engine block)
// next to 1000 modules whose inputs run. The counter gives the time per
// module and sample.
#include <benchmark/benchmark.h>

#include "BenchGraph.h"

template <class Source>
static void Run1000(benchmark::State& state) {
  bench::Engine e(512);
  for (int i = 0; i < 1000; ++i) {
    auto* src = e.Add<Source>();
    auto* s = e.Add<bench::Smooth>();
    ug_base::ConnectPlugs(src->GetPlug(0), s->GetPlug(0));
  }
  e.Start();
  for (int i = 0; i < 4; ++i) e.master->ProcessSamples(512);
  for (auto _ : state) e.master->ProcessSamples(512);
  state.counters["active_modules"] = e.master->ActiveCount();
  state.counters["module_samples"] =
      benchmark::Counter(1000.0 * 512, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

static void BM_1000Sleeping(benchmark::State& state) { Run1000<bench::Constant>(state); }
static void BM_1000Running(benchmark::State& state) { Run1000<bench::Noise>(state); }
BENCHMARK(BM_1000Sleeping)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_1000Running)->Unit(benchmark::kMicrosecond);
