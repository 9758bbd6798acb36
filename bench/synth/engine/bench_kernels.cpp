// Cost of the synth's signal-block kernels alone, per sample: the GS
// low-pass filter with a fixed cutoff and with a cutoff index stream that
// moves every 8 samples, in voice-sized blocks; the LFO adding into a
// control block; the chorus in host-sized blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "synth/engine/MEftCho.h"
#include "synth/engine/MEftFilSv.h"
#include "synth/engine/MEftTrn.h"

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

void BM_Lfo(benchmark::State& state)
{
    MEftTrnLfo lfo(12);
    lfo.initialize();
    lfo.periodSet(1000);
    lfo.depthSet(1500);
    std::vector<short> ctl(kBlock, 100);
    for (auto _ : state) {
        lfo.generate(ctl.data(), kBlock);
        benchmark::DoNotOptimize(ctl.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Lfo);

void BM_Chorus(benchmark::State& state)
{
    constexpr int kHostBlock = 256;
    MEftCho c;
    if (c.initialize() != 0) {
        state.SkipWithError("the chorus did not initialise");
        return;
    }
    c.rateSet(0.8f);
    c.depthSet(3.0f);
    c.delaySet(8.0f);
    c.feedbackSet(0.3f);
    std::vector<float> in(kHostBlock), l(kHostBlock), r(kHostBlock);
    for (int i = 0; i < kHostBlock; ++i) in[static_cast<size_t>(i)] = static_cast<float>(i % 50) / 50.0f - 0.5f;
    float* ins[] = {in.data(), nullptr};
    float* outs[] = {l.data(), r.data()};
    for (auto _ : state) {
        c.processReplacing(ins, outs, kHostBlock);
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kHostBlock);
}
BENCHMARK(BM_Chorus);

} // namespace
