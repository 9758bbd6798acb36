// Cost of the synth's signal-block kernels alone, per sample: the GS
// low-pass filter with a fixed cutoff and with a cutoff index stream that
// moves every 8 samples or every sample, in voice-sized blocks, alone and four filters run
// together (per filter-sample); the voice's resampler at a fixed pitch and
// following a vibrato pitch stream over a looped 16-bit sample; the volume
// envelope's decay (a linear transition) and its convex attack; the LFO
// adding into a control block; the chorus in host-sized blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "synth/engine/effects/MEftCho.h"
#include "synth/engine/effects/MEftFilSv.h"
#include "synth/engine/effects/MEftTrn.h"
#include "synth/engine/voices/MSynVoiceWtbl.h"
#include "tests/kit/SampleHash.h"

namespace
{

constexpr int kBlock = 64;

// The filter reads the same 64 noise samples every block and writes a
// separate buffer: filtering its own output again and again would be a
// feedback loop through the resonance (it overflows to infinity with a fixed
// cutoff, and settles on a constant with denormal state with a stream), and
// the figures would time those states rather than the filter.
// stream = 1: the cutoff index moves every 8 samples; stream = 2: every
// sample (a fast LFO at its widest).
void BM_GsLowPass(benchmark::State& state)
{
    const int stream = static_cast<int>(state.range(0));
    MEftFilSvLpGs f;
    f.cutoffMinSet(50);
    f.initialize();
    f.sampleRateSet(44100);
    f.cutoffIndexSet(70);
    f.resonanceIndexSet(90);
    std::vector<float> in(kBlock), out(kBlock);
    std::vector<int16_t> ctl(kBlock);
    uint32_t seed = 7;
    for (int i = 0; i < kBlock; ++i)
    {
        in[static_cast<size_t>(i)] = tw::kit::NextNoise(seed);
        ctl[static_cast<size_t>(i)] = static_cast<int16_t>(stream == 2 ? 40 + (i % 16) : 40 + i / 8);
    }
    f.controlStreamSet(stream ? ctl.data() : nullptr);
    float* ins[] = {in.data()};
    float* outs[] = {out.data()};
    for (auto _ : state)
    {
        f.processReplacing(ins, outs, kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_GsLowPass)->ArgName("stream")->Arg(0)->Arg(1)->Arg(2);

void BM_GsLowPassFour(benchmark::State& state)
{
    MEftFilSvLpGs f[4];
    std::vector<float> buf[4];
    std::vector<int16_t> ctl(kBlock);
    for (int i = 0; i < kBlock; ++i)
        ctl[static_cast<size_t>(i)] = static_cast<int16_t>(40 + i / 8);
    MEftFilSvLpGs* fs[4];
    float* io[4];
    uint32_t seed = 7;
    for (int k = 0; k < 4; ++k)
    {
        f[k].cutoffMinSet(50);
        f[k].initialize();
        f[k].sampleRateSet(44100);
        f[k].cutoffIndexSet(60 + k);
        f[k].resonanceIndexSet(90);
        f[k].controlStreamSet(k % 2 ? ctl.data() : nullptr);
        for (int i = 0; i < kBlock; ++i)
        {
            buf[k].push_back(tw::kit::NextNoise(seed));
        }
        fs[k] = &f[k];
        io[k] = buf[k].data();
    }
    const std::vector<float> input = buf[0];
    for (auto _ : state)
    {
        // Fresh input every block: filtering the output again and again
        // would sink into denormal numbers.
        for (auto& b : buf)
            std::copy(input.begin(), input.end(), b.begin());
        MEftFilSvLpGs::processReplacingInplaceGroup(fs, io, 4, kBlock);
        benchmark::DoNotOptimize(io);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * 4);
}
BENCHMARK(BM_GsLowPassFour);

// The wavetable voice's resampler over a looped sample of 65536 frames.
struct ResamplerRig : MSynVoiceWtbl
{
    ResamplerRig() : MSynVoiceWtbl(1, 1) {}
    void setUp(const std::vector<int16_t>& frames, float* samples, int16_t* controls)
    {
        initialize();
        bufferSet(samples, controls);
        data_ = reinterpret_cast<const uint8_t*>(frames.data());
        sampleEnd_ = loopEnd_ = loopLen_ = static_cast<long>(frames.size() * 2);
    }
    template <bool ConstPitch> void run(int count, int cents) { resample<2, ConstPitch>(count, cents); }
};

void BM_Resampler(benchmark::State& state)
{
    const bool stream = state.range(0) != 0;
    std::vector<int16_t> frames(65536);
    uint32_t seed = 3;
    for (int16_t& f : frames)
    {
        seed = seed * 1664525u + 1013904223u;
        f = static_cast<int16_t>(seed >> 16);
    }
    std::vector<float> out(kBlock);
    std::vector<int16_t> ctl(kBlock);
    ResamplerRig rig;
    rig.setUp(frames, out.data(), ctl.data());
    int t = 0;
    for (auto _ : state)
    {
        if (stream)
        {
            // A 5 Hz vibrato of +-50 cents around +300 cents, as a triangle.
            for (int i = 0; i < kBlock; ++i, ++t)
            {
                const int p = t % 8820;
                ctl[static_cast<size_t>(i)] = static_cast<int16_t>(300 + (p < 4410 ? p : 8820 - p) / 44 - 50);
            }
            rig.run<false>(kBlock, ctl[0]);
        }
        else
        {
            rig.run<true>(kBlock, 300);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Resampler)->ArgName("stream")->Arg(0)->Arg(1);

// attack = 0: a linear decay of the volume level over ten minutes;
// attack = 1: the volume envelope's convex attack over ten minutes.
void BM_VolumeEnvelope(benchmark::State& state)
{
    const bool attack = state.range(0) != 0;
    const long length = 600L * 44100;
    MEftTrnEgVol eg;
    MEftTrn decay(15);
    std::vector<short> ctl(kBlock);
    long done = 0;
    for (auto _ : state)
    {
        if (done == 0)
        {
            if (attack)
                eg.assign(0, 0, length, 0, 0, 0);
            else
                decay.assign(0, 7680, 0, length);
        }
        if (attack)
            eg.generateReplacing(ctl.data(), kBlock);
        else
            decay.generateReplacing(ctl.data(), kBlock);
        done = (done + kBlock) % length;
        benchmark::DoNotOptimize(ctl.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_VolumeEnvelope)->ArgName("attack")->Arg(0)->Arg(1);

void BM_Lfo(benchmark::State& state)
{
    MEftTrnLfo lfo(12);
    lfo.initialize();
    lfo.periodSet(1000);
    lfo.depthSet(1500);
    std::vector<short> ctl(kBlock, 100);
    for (auto _ : state)
    {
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
    if (c.initialize() != 0)
    {
        state.SkipWithError("the chorus did not initialise");
        return;
    }
    c.rateSet(0.8f);
    c.depthSet(3.0f);
    c.delaySet(8.0f);
    c.feedbackSet(0.3f);
    std::vector<float> in(kHostBlock), l(kHostBlock), r(kHostBlock);
    for (int i = 0; i < kHostBlock; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>(i % 50) / 50.0f - 0.5f;
    float* ins[] = {in.data(), nullptr};
    float* outs[] = {l.data(), r.data()};
    for (auto _ : state)
    {
        c.processReplacing(ins, outs, kHostBlock);
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kHostBlock);
}
BENCHMARK(BM_Chorus);

} // namespace
