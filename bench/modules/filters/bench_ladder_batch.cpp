// How much faster the ladder filter's arithmetic runs when the voice clones
// of one module are computed together: eight voices in the lanes of one
// vector, each lane doing exactly the scalar kernel's operations in the same
// order (so every output is the same bits), against the module's own static
// kernel called once per voice. The arithmetic alone, without the engine:
// the engine runs a container's filter clones this way in a voice group
// (the module's LadderGroupKernel; bench_subtractive measures the patch).
//
// One voice's ladder is a chain of dependent operations from one sample to
// the next, so a single voice waits on latency while most of the
// processor's arithmetic units idle; eight independent chains side by side
// fill them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/modules/filters/KernelBench.h"
#include "modules/filters/ug_filter_biquad.h"

namespace {

constexpr int kBlock = 96;
constexpr int kVoices = 8;

typedef float Lanes __attribute__((vector_size(kVoices * sizeof(float))));

std::vector<float> Noise(int n, uint32_t seed) {
  std::vector<float> v(static_cast<size_t>(n));
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int32_t>(seed)) * (0.5f / 2147483648.0f);
  }
  return v;
}

// Per-voice coefficients: eight cutoffs around 1 kHz, strong resonance.
struct Voice {
  float k, p, r;
};
Voice VoiceAt(int v) {
  Voice c;
  c.k = -0.69f + 0.01f * static_cast<float>(v);
  c.p = (c.k + 1.0f) * 0.5f;
  c.r = (0.8f - 0.02f * static_cast<float>(v)) * 2.4f;
  return c;
}

// Eight ladders, one per lane; input and output interleaved by voice
// (sample i of voice v at [i * 8 + v]).
struct LadderBatch {
  Lanes k, p, r;
  Lanes x1{}, y1{}, y1_old{}, y2{}, y2_old{}, y3{}, y3_old{}, y4{};

  // The same work compiled for the baseline instruction set (two 4-lane
  // halves) and for 8-lane AVX2 where the processor has it.
  void RunBaseline(const float* in, float* out, int n) { Kernel(in, out, n); }
  __attribute__((target("avx2"))) void RunAvx2(const float* in, float* out, int n) { Kernel(in, out, n); }

  __attribute__((always_inline)) inline void Kernel(const float* in, float* out, int n) {
    const Lanes zero{};
    const Lanes tiny = zero + 1.0e-18f;
    const Lanes sixth = zero + 0.1666667f;
    for (int i = 0; i < n; ++i) {
      Lanes x;
      std::memcpy(&x, in + i * kVoices, sizeof x);
      const Lanes inp = x - r * y4;
      y1 = (inp + x1) * p - k * y1;
      y2 = (y1 + y1_old) * p - k * y2;
      y3 = (y2 + y2_old) * p - k * y3;
      const Lanes t = (y3 + y3_old) * p - k * y4;
      Lanes c = t - t * t * t * sixth;
      // The clip as a lane mask: past the cubic's peak the output is 0.
      const auto clipped = ((c < zero) & (t > zero)) | ((c > zero) & (t < zero));
      c = clipped ? zero : c;
      x1 = inp;
      y1_old = y1;
      y2_old = y2;
      y3_old = y3;
      y4 = (c + tiny) - tiny;  // the scalar kernel's denormal guard
      std::memcpy(out + i * kVoices, &y4, sizeof y4);
    }
    x1 = (x1 + tiny) - tiny;
  }
};

struct Fixture {
  Fixture()
      : in(kVoices),
        out(kVoices, std::vector<float>(kBlock)),
        interleaved(kBlock * kVoices),
        batchOut(kBlock * kVoices),
        filters(kVoices) {
    for (int v = 0; v < kVoices; ++v) {
      in[v] = Noise(kBlock, 1 + static_cast<uint32_t>(v));
      for (int i = 0; i < kBlock; ++i) interleaved[static_cast<size_t>(i * kVoices + v)] = in[v][i];
      const Voice c = VoiceAt(v);
      filters[v].m_k = c.k;
      filters[v].m_p = c.p;
      filters[v].m_r = c.r;
      filters[v].m_signal = in[v].data();
      filters[v].m_output = out[v].data();
      batch.k[v] = c.k;
      batch.p[v] = c.p;
      batch.r[v] = c.r;
    }
  }
  void RunScalar() {
    for (ug_filter_biquad& f : filters) f.MoogPlain(0, kBlock);
  }
  void RunBatch(bool avx2) {
    if (avx2)
      batch.RunAvx2(interleaved.data(), batchOut.data(), kBlock);
    else
      batch.RunBaseline(interleaved.data(), batchOut.data(), kBlock);
  }
  // Both ways from the same start, block after block: every sample equal?
  bool SameBits(int blocks, bool avx2) {
    for (int b = 0; b < blocks; ++b) {
      RunScalar();
      RunBatch(avx2);
      for (int v = 0; v < kVoices; ++v)
        for (int i = 0; i < kBlock; ++i)
          if (std::memcmp(&out[v][i], &batchOut[static_cast<size_t>(i * kVoices + v)], sizeof(float)) != 0)
            return false;
    }
    return true;
  }

  std::vector<std::vector<float>> in, out;
  std::vector<float> interleaved, batchOut;
  std::vector<ug_filter_biquad> filters;
  LadderBatch batch;
};

void BM_LadderOneVoiceAtATime(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.RunScalar();
    benchmark::ClobberMemory();
  }
  bench::ReportPerVoiceSample(state, kBlock * kVoices);
}
BENCHMARK(BM_LadderOneVoiceAtATime);

template <bool kAvx2>
void BM_LadderEightVoicesBatched(benchmark::State& state) {
  if (kAvx2 && !__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  Fixture f;
  if (!f.SameBits(2000, kAvx2)) {
    state.SkipWithError("the batched ladder's output differs from the scalar kernel's");
    return;
  }
  for (auto _ : state) {
    f.RunBatch(kAvx2);
    benchmark::ClobberMemory();
  }
  bench::ReportPerVoiceSample(state, kBlock * kVoices);
}
BENCHMARK(BM_LadderEightVoicesBatched<false>)->Name("BM_LadderEightVoicesBatched/sse2");
BENCHMARK(BM_LadderEightVoicesBatched<true>)->Name("BM_LadderEightVoicesBatched/avx2");

}  // namespace
