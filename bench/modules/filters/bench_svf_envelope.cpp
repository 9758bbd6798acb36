// Cost per sample of kernels that need their module opened in a graph (for
// their tables and segment set-up): the state-variable filter with a
// running cutoff (every output, and low-pass only) and the ADSR envelope
// alone, its gate opening and closing every 4096 samples so that every
// segment runs. The graph's sources and tape add a little fixed work.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/modules/filters/KernelBench.h"
#include "modules/envelopes/ug_envelope.h"
#include "modules/filters/ug_filter_sv.h"
#include "tests/modules/oscillators/OscFixture.h"

namespace {

using tw::test::osc::OscGraph;

constexpr int kBlock = 64;

void RunGraph(benchmark::State& state, OscGraph& g) {
  for (auto _ : state) {
    g.g.master->ProcessSamples(kBlock);
    g.tape->samples.clear();
  }
  bench::ReportPerVoiceSample(state, kBlock);
}

float Noise(uint32_t t) {
  uint32_t x = t * 1664525u + 1013904223u;
  x ^= x >> 13;
  return static_cast<float>(static_cast<int32_t>(x * 2654435761u)) * (0.5f / 2147483648.0f);
}

// Arg 0: every output recorded (the general kernel); 1: low-pass only.
void BM_StateVariableModulated(benchmark::State& state) {
  OscGraph g;
  auto* f = g.g.Add<ug_filter_sv>();
  auto* signal = g.Feed(f, 0, 0.0f);
  auto* pitch = g.Feed(f, 1, 0.5f);
  g.Feed(f, 2, 0.5f);
  signal->fn = Noise;
  pitch->fn = [](uint32_t t) { return 0.4f + 0.2f * float(t % 8192) / 8192.0f; };
  g.Record(f, 3);  // low pass
  if (state.range(0) == 0) {
    // The other outputs wired too: the general kernel.
    for (int out = 4; out <= 6; ++out) ug_base::ConnectPlugs(f->GetPlug(out), g.tape->GetPlug(0));
  }
  g.Start();
  signal->Run();
  pitch->Run();
  RunGraph(state, g);
}
BENCHMARK(BM_StateVariableModulated)->ArgNames({"lp_only"})->Arg(0)->Arg(1);

void BM_Adsr(benchmark::State& state) {
  OscGraph g;
  auto* env = g.g.Add<ug_adsr>();
  auto* gate = g.Feed(env, 0, 0.0f);
  gate->fn = [](uint32_t t) { return (t / 4096) % 2 == 0 ? 1.0f : 0.0f; };
  g.Feed(env, 1, 0.05f);  // attack
  g.Feed(env, 2, 0.3f);   // decay
  g.Feed(env, 3, 0.7f);   // sustain
  g.Feed(env, 4, 0.3f);   // release
  g.Feed(env, 5, 1.0f);   // overall level
  g.Record(env, 6);
  g.Start();
  gate->Run();
  RunGraph(state, g);
}
BENCHMARK(BM_Adsr);

}  // namespace
