// Cost of the filter kernels alone, per sample: the ladder's static kernel
// on a running signal, its decay kernel and its modulated kernel; the
// state-variable filter's one-output kernels at a fixed cutoff. The kernels are called directly on
// engine-sized blocks, without a graph around them, so the figure is the
// arithmetic and the state handling of the kernel itself.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/modules/filters/KernelBench.h"
#include "engine/graph/LookupTable.h"
#include "modules/filters/ug_filter_biquad.h"
#include "modules/filters/ug_filter_sv.h"

namespace {

constexpr int kBlock = 96;

std::vector<float> Noise(int n) {
  std::vector<float> v(static_cast<size_t>(n));
  uint32_t seed = 1;
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int32_t>(seed)) * (0.5f / 2147483648.0f);
  }
  return v;
}

template <void (ug_filter_biquad::*Kernel)(int, int)>
void BM_MoogLadder(benchmark::State& state) {
  std::vector<float> in = Noise(kBlock), out(kBlock);
  ug_filter_biquad f;
  f.m_signal = in.data();
  f.m_output = out.data();
  // About 1 kHz at 44.1 kHz with strong resonance.
  f.m_k = -0.69f;
  f.m_p = (f.m_k + 1.0f) * 0.5f;
  f.m_r = 0.8f * 2.4f;
  for (auto _ : state) {
    (f.*Kernel)(0, kBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  bench::ReportPerVoiceSample(state, kBlock);
}
BENCHMARK(BM_MoogLadder<&ug_filter_biquad::MoogPlain>)->Name("MoogLadder/plain");
BENCHMARK(BM_MoogLadder<&ug_filter_biquad::MoogDecay>)->Name("MoogLadder/decay");

// The modulated kernel: pitch and resonance move every sample, the cutoff
// comes from the shared tables (filled here as the module's Open would).
void BM_MoogLadderModulated(benchmark::State& state) {
  std::vector<float> in = Noise(kBlock), out(kBlock), pitch(kBlock), res(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    pitch[static_cast<size_t>(i)] = 0.4f + 0.2f * static_cast<float>(i) / kBlock;
    res[static_cast<size_t>(i)] = 0.8f - 0.3f * static_cast<float>(i) / kBlock;
  }
  ULookup scale, kp;
  ug_filter_biquad::FillTables(&scale, &kp, 44100.0f);
  ug_filter_biquad f;
  f.m_scale_table = &scale;
  f.m_kp_table = &kp;
  f.m_signal = in.data();
  f.m_pitch = pitch.data();
  f.m_resonance = res.data();
  f.m_output = out.data();
  for (auto _ : state) {
    f.MoogModulated(0, kBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  bench::ReportPerVoiceSample(state, kBlock);
}
BENCHMARK(BM_MoogLadderModulated)->Name("MoogLadder/modulated");

template <void (ug_filter_sv::*Kernel)(int, int)>
void BM_StateVariable(benchmark::State& state) {
  std::vector<float> in = Noise(kBlock), lp(kBlock), hp(kBlock);
  ug_filter_sv f;
  f.m_signal = in.data();
  f.m_lp = lp.data();
  f.m_hp = hp.data();
  // About 1 kHz at 44.1 kHz with moderate resonance.
  f.m_f = 0.142f;
  f.m_q = 0.5f;
  for (auto _ : state) {
    (f.*Kernel)(0, kBlock);
    benchmark::DoNotOptimize(lp.data());
    benchmark::DoNotOptimize(hp.data());
    benchmark::ClobberMemory();
  }
  bench::ReportPerVoiceSample(state, kBlock);
}
BENCHMARK(BM_StateVariable<&ug_filter_sv::SvLowPass>)->Name("StateVariable/lowpass");
BENCHMARK(BM_StateVariable<&ug_filter_sv::SvHighPass>)->Name("StateVariable/highpass");

}  // namespace
