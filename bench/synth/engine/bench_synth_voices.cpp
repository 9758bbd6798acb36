// Rendering cost of the wavetable voices: four sustained voices from
// TimGM6mb through the synth module, with the filter, pitch envelope and
// LFOs active (vibrato depth from the modulation wheel) and with every
// modulation switched off (constant pitch, no filter). Reported as time per
// voice-sample ("per_voice_sample", inverted rate).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "synth/engine/MSynModuleGs.h"

namespace
{

const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kBlock = 512;

void send(MSynModuleGs& m, uint8_t status, uint8_t a, uint8_t b = 0)
{
    uint8_t d[2] = {a, b};
    MMidEvent e;
    e.status = status;
    e.length = (status & 0xF0) == 0xC0 ? 1 : 2;
    e.data = d;
    m.channelMessageSet(&e);
}

void renderVoices(benchmark::State& state, bool modulation)
{
    if (!std::ifstream(kFont))
    {
        state.SkipWithError("TimGM6mb.sf2 not installed (Debian package timgm6mb-soundfont)");
        return;
    }
    MSynModuleGs synth(1, 1, 2, 4, 1, 1, 1);
    if (synth.initialize() || synth.sampleRateSet(44100.0f) || synth.blockSizeSet(kBlock) ||
        synth.fileOpen(0, kFont))
    {
        state.SkipWithError("synth set-up failed");
        return;
    }
    const int level = modulation ? 7 : 0;
    synth.oscLevelSet(0, 0, level);
    synth.ampLevelSet(0, 0, level);
    synth.filLevelSet(0, 0, level);
    send(synth, 0xC0, 48); // string ensemble: looped, sustained
    if (modulation)
        send(synth, 0xB0, 1, 80); // vibrato depth from the modulation wheel
    const uint8_t notes[] = {60, 64, 67, 72};
    for (uint8_t n : notes)
    {
        if (synth.numPlayVoicesGet() >= 4)
            break;
        send(synth, 0x90, n, 100);
    }
    std::vector<float> out(kBlock);
    float* outs[1] = {out.data()};
    for (int i = 0; i < 20; ++i)
        synth.processReplacing(nullptr, outs, kBlock);
    const int voices = synth.numPlayVoicesGet();
    if (voices < 1)
    {
        state.SkipWithError("no sustained voice");
        return;
    }
    for (auto _ : state)
    {
        synth.processReplacing(nullptr, outs, kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = voices;
    state.counters["per_voice_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * voices,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FourVoicesFilterAndLfo(benchmark::State& state)
{
    renderVoices(state, true);
}
void BM_FourVoicesPlain(benchmark::State& state)
{
    renderVoices(state, false);
}

} // namespace

BENCHMARK(BM_FourVoicesFilterAndLfo);
BENCHMARK(BM_FourVoicesPlain);
