// Fixed work through qn-0's plug-in object, comparable across commits:
//  - 60 s of four-note chords from TimGM6mb (a chord every 0.5 s, held
//    0.49 s, in host blocks of 256), reported per voice-sample;
//  - opening a large GM SoundFont (FluidR3_GM from Debian's
//    fluid-soundfont-gm) through the reader the plug-in uses.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "synth/engine/readers/MWtblReaderSf2.h"
#include "synth/plugin/qn_16.h"

namespace
{

const char* kTim = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const char* kFluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr int kRate = 44100;
constexpr int kBlock = 256;

// Answers the version query with 2400 (VST 2.4) and every other request with 0, so the plug-in
// gets no time info from this host.
VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

void BM_ChordsSixtySeconds(benchmark::State& state)
{
    if (!std::ifstream(kTim))
    {
        state.SkipWithError("TimGM6mb.sf2 not installed (Debian package timgm6mb-soundfont)");
        // SkipWithError only marks the run as failed; without the return the set-up below would
        // still go ahead.
        return;
    }
    platform::MessageSink::SetEchoToStderr(false);
    qn_16 p(&host);
    p.setSampleRate(kRate);
    p.setBlockSize(kBlock);
    p.resume();
    p.coreGet()->setParameterChunk(16, const_cast<char*>(kTim));
    const long total = 60L * kRate;
    // In samples: a chord starts every 22050 and is released after 21609, leaving 441 between
    // release and next chord.
    const long period = kRate / 2, held = kRate * 49 / 100;
    const uint8_t chords[4][4] = {{48, 52, 55, 60}, {45, 48, 52, 57}, {41, 45, 48, 53}, {43, 47, 50, 55}};
    platform::vst2::VstEventBlock ev;
    std::vector<float> out(kBlock);
    float* o[1] = {out.data()};
    for (auto _ : state)
    {
        int chord = 0;
        for (long t = 0; t < total; t += kBlock)
        {
            ev.clear();
            for (long s = t; s < t + kBlock; ++s)
            {
                // Taken from the absolute position, so chords need not align with blocks: the
                // second starts at 22050, in the block from 22016, at delta 34.
                const long phase = s % period;
                const int delta = static_cast<int>(s - t);
                if (phase == 0)
                    for (uint8_t n : chords[chord % 4])
                        ev.addMidi(delta, 0x90, n, 100);
                if (phase == held)
                {
                    for (uint8_t n : chords[chord % 4])
                        ev.addMidi(delta, 0x80, n, 0);
                    // Advances only after the note-offs, so they name the same keys as the
                    // note-ons did, even when the two fall in different blocks.
                    ++chord;
                }
            }
            // Events go in before the render call because their deltas count from the start of the
            // block about to be rendered.
            if (!ev.empty())
                p.processEvents(ev.events());
            p.processReplacing(nullptr, o, kBlock);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Four voices sound while a chord is held.
    const double voiceSamples = 4.0 * (60.0 * kRate) * 0.98 * static_cast<double>(state.iterations());
    // kIsRate with kInvert turns the count into seconds per voice-sample; the 0.98 is 0.49 s held
    // out of every 0.5 s.
    state.counters["per_voice_sample"] =
        benchmark::Counter(voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    platform::MessageSink::Drain();
}
// The fixed count keeps the work the same in every run, instead of letting the library choose it
// from the elapsed time.
BENCHMARK(BM_ChordsSixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OpenFluidR3(benchmark::State& state)
{
    if (!std::ifstream(kFluid))
    {
        state.SkipWithError("FluidR3_GM.sf2 not installed (Debian package fluid-soundfont-gm)");
        return;
    }
    for (auto _ : state)
    {
        // Built inside the loop, so each pass opens the file with a new reader, and destroying it
        // is timed too.
        MWtblReaderSf2 reader;
        if (reader.fileOpen(kFluid) != 0)
        {
            state.SkipWithError("FluidR3_GM.sf2 did not open");
            return;
        }
        benchmark::DoNotOptimize(&reader);
    }
}
BENCHMARK(BM_OpenFluidR3)->Unit(benchmark::kMillisecond);

} // namespace
