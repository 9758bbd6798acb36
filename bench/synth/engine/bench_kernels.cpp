// Cost of the voice's signal-block kernels alone, per sample: the GS
// low-pass filter with a fixed cutoff and with a cutoff index stream that
// moves every 8 samples, in voice-sized blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "synth/engine/MEftFilSv.h"

namespace {

constexpr int kBlock = 64;

void BM_GsLowPass(benchmark::State& state)
{
    const bool stream = state.range(0) != 0;
    MEftFilSvLpGs f;
    f.cutoffMinSet(50);
    f.initialize();
    f.sampleRateSet(44100);
    f.cutoffIndexSet(70);
    f.resonanceIndexSet(90);
    std::vector<float> buf(kBlock);
    std::vector<int16_t> ctl(kBlock);
    uint32_t seed = 7;
    for (int i = 0; i < kBlock; ++i) {
        seed = seed * 1664525u + 1013904223u;
        buf[static_cast<size_t>(i)] = static_cast<float>(static_cast<int32_t>(seed)) * (0.5f / 2147483648.0f);
        ctl[static_cast<size_t>(i)] = static_cast<int16_t>(40 + i / 8);
    }
    f.controlStreamSet(stream ? ctl.data() : nullptr);
    float* io[] = {buf.data()};
    for (auto _ : state) {
        f.processReplacingInplace(io, kBlock);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_GsLowPass)->ArgName("stream")->Arg(0)->Arg(1);

} // namespace
