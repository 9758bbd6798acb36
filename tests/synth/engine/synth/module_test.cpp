// Synth module: construction limits, the render entry with a generated
// SoundFont (exact pitch and sample-exact note-on), drum map routing, file
// slots, per-rate tables for two instances, TimGM6mb end to end, and no heap
// use on the audio path.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>

#include "synth_rig.h"
#include "synth/engine/MSynMapGs.h"
#include "synth/engine/voices/MSynVoiceWtbl.h"
#include "tests/kit/AllocationCounter.h"

using namespace qn_test;
using namespace tw::kit;

namespace
{
std::atomic<bool>& g_countAllocs = tw::kit::AllocationCounting();
std::atomic<long>& g_allocs = tw::kit::AllocationCount();
} // namespace

namespace
{

// A looped one-cycle sine of 100 frames at 44100 Hz, root key 69: 441 Hz.
SoundFont2 sineFont(std::vector<Sf2Gen> extra = {})
{
    std::vector<Sf2Gen> gens = {Sf2Gen::value(kGenSampleModes, 1)};
    gens.insert(gens.end(), extra.begin(), extra.end());
    return simpleSoundFont(oneCycleSine(100), 0, 100, 69, gens);
}

MSynVoiceWtbl* firstVoice(SynthRig& rig)
{
    if (rig.synth.playingList().count() == 0)
        return nullptr;
    return static_cast<MSynVoiceWtbl*>(rig.synth.voice(rig.synth.playingList().at(0)));
}

} // namespace

TEST(SynthModule, ConstructionLimits)
{
    MSynModuleGs big(3, 9, 5, 8, 2, 2, 3);
    EXPECT_EQ(big.numVoicesGet(), 4);
    EXPECT_EQ(big.mapsPerPortGet(), 2);
    EXPECT_EQ(big.portCountGet(), 1);
    EXPECT_EQ(big.partsPerPortGet(), 1);
    MSynModuleGs small(1, 1, 0, 0, 1, 1, 1);
    EXPECT_EQ(small.numVoicesGet(), 1);
    EXPECT_EQ(small.mapsPerPortGet(), 1);
    ASSERT_EQ(small.initialize(), 0);
    EXPECT_NE(small.synPartGet(0, 0), nullptr);
    EXPECT_NE(small.synMapGet(0, 0), nullptr);
    EXPECT_EQ(small.fileOpen(1, kTimGM6mb), 22);
}

TEST(SynthModule, RendersZerosBeforeAnyNoteAndLevelSwitchesApplyToNewVoices)
{
    SynthRig rig;
    rig.open(sineFont());
    EXPECT_EQ(peak(rig.render(1024)), 0.0f);
    rig.synth.oscLevelSet(0, 0, 0);
    rig.synth.filLevelSet(0, 0, 0);
    rig.synth.ampLevelSet(0, 5, 0); // out of range: ignored
    rig.noteOn(69);
    MSynVoiceWtbl* v = firstVoice(rig);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->oscLevelGet(), 0);
    EXPECT_EQ(v->filLevelGet(), 0);
    EXPECT_EQ(v->ampLevelGet() & 4, 0); // no LFO depth in the region
    // busSet: only bus 0 exists.
    rig.cc(7, 64);
    rig.synth.busSet(0, 0, 1);
    EXPECT_EQ(rig.part().busGet(), 0);
    rig.synth.busSet(0, 0, 0);
    EXPECT_EQ(v->gainOffsetGet(0), (119 + 60 + 60) * 8);
}

TEST(SynthModule, GeneratedSineRendersAtItsExactFrequency)
{
    SynthRig rig;
    rig.open(sineFont());
    rig.noteOn(69);
    const std::vector<float> out = rig.render(44100 + 500);
    EXPECT_GT(peak(out), 0.01f);
    // Any one-second window holds exactly 441 cycles.
    EXPECT_EQ(risingZeroCrossings(std::vector<float>(out.begin() + 450, out.begin() + 450 + 44100)), 441);
    // Period exactly 100 samples once the attack is over.
    for (int i = 20000; i < 20100; ++i)
        ASSERT_NEAR(out[i], out[i + 100], 1e-4f) << i;
}

TEST(SynthModule, OctaveUpReadsTwoFramesPerOutputSample)
{
    SynthRig rig;
    rig.open(sineFont({Sf2Gen::value(kGenCoarseTune, 12)}));
    rig.noteOn(69); // +1200 cents from the coarse tune
    rig.render(37);
    EXPECT_EQ(firstVoice(rig)->readFrameGet(), (2 * 37 - 2) % 100);
    SynthRig key(44100.0f);
    key.open(sineFont());
    key.noteOn(81); // +1200 cents from the key
    key.render(30);
    EXPECT_EQ(firstVoice(key)->readFrameGet(), 58);
    EXPECT_EQ(firstVoice(key)->phaseGet(), 32768);
}

TEST(SynthModule, NoteOnLandsAtItsExactSample)
{
    SynthRig a, b;
    a.open(sineFont());
    b.open(sineFont());
    a.noteOn(69);
    const std::vector<float> ref = a.render(400);
    // b: 37 samples of silence, the note on, then the rest of a 512 block.
    std::vector<float> out(400);
    float* outs[1] = {out.data()};
    b.synth.processReplacing(nullptr, outs, 37);
    b.noteOn(69);
    outs[0] = out.data() + 37;
    b.synth.processReplacing(nullptr, outs, 400 - 37);
    for (int i = 0; i < 37; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    for (int i = 0; i < 400 - 37; ++i)
        ASSERT_EQ(out[37 + i], ref[i]) << i;
}

TEST(SynthModule, DrumPartRoutesThroughItsDrumMap)
{
    SoundFont2 sf = sineFont();
    sf.presets[0].bank = 128; // a drum kit, program 0
    SynthRig rig;
    rig.image = sf.build();
    ASSERT_EQ(rig.synth.memoryOpen(0, rig.image.data(), static_cast<int>(rig.image.size())), 0);
    rig.dt1(0x401115, {1}); // block 1 (part 0): use for rhythm part, map 1
    ASSERT_EQ(rig.part().info.drum, 1);
    EXPECT_EQ(rig.synth.regionsGet(0, 0)->countGet(), 1);
    MSynMapGs* map = rig.synth.synMapGet(0, 0);

    rig.noteOn(38);
    rig.render(256);
    MSynVoiceWtbl* first = firstVoice(rig);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ownerGet(), &map->infoGet());
    // A second hit of the same note fades the first: one voice remains.
    rig.noteOn(38);
    EXPECT_EQ(rig.activeVoices(), 1);
    EXPECT_EQ(rig.synth.ringInUseGet(), 1);
    // Looped sound with full sustain: the note off releases it...
    rig.render(64);
    rig.noteOff(38);
    EXPECT_EQ(rig.synth.numReleaseVoicesGet(), 1);
    // ... unless the hold pedal is down.
    rig.noteOn(40);
    rig.render(64);
    rig.cc(64, 127);
    rig.noteOff(40);
    EXPECT_EQ(rig.synth.numPlayVoicesGet(), 1);
    EXPECT_EQ(rig.synth.voice(rig.synth.playingList().at(0))->stateGet(), MSynVoice::kHeld);
    // Pedal up releases the held drum voice; All Sound Off silences the kit.
    rig.cc(64, 0);
    EXPECT_EQ(rig.synth.numPlayVoicesGet(), 0);
    EXPECT_GT(rig.synth.numReleaseVoicesGet(), 0);
    rig.cc(120, 0);
    EXPECT_EQ(rig.activeVoices(), 0);
    // A rhythm assignment naming a map that does not exist changes nothing.
    rig.dt1(0x401115, {0});
    ASSERT_EQ(rig.part().info.drum, 0);
    rig.dt1(0x401115, {3});
    EXPECT_EQ(rig.part().info.drum, 0);
    EXPECT_EQ(rig.part().rhythmGet(), 0);
}

TEST(SynthModule, MissingProgramSilencesThePartAndClosingTheFileStopsItsVoices)
{
    SynthRig rig;
    rig.open(sineFont());
    rig.noteOn(69);
    rig.render(256);
    rig.send(0xC0, 5); // not in the file
    EXPECT_EQ(rig.activeVoices(), 0);
    EXPECT_STREQ(rig.synth.regionsGet(0, 0)->presetNameGet(), "-");
    rig.noteOn(69);
    EXPECT_EQ(rig.activeVoices(), 0);

    rig.send(0xC0, 0);
    rig.noteOn(69);
    rig.render(256);
    EXPECT_EQ(rig.activeVoices(), 1);
    rig.synth.fileClose(0); // voices and regions never outlive the image
    EXPECT_EQ(rig.activeVoices(), 0);
    EXPECT_EQ(rig.synth.regionsGet(0, 0)->countGet(), 0);
    rig.image.assign(rig.image.size(), 0);
    rig.noteOn(70);
    rig.render(1024);
    EXPECT_EQ(rig.activeVoices(), 0);
}

TEST(SynthModule, TwoInstancesAtDifferentRatesKeepTheirOwnTables)
{
    // Volume envelope delay of 0 timecents: one second at each instance's rate.
    SoundFont2 sf = sineFont({Sf2Gen::value(kGenDelayVolEnv, 0)});
    sf.samples[0].data.assign(100, 16000); // DC: level shows at once
    SynthRig a(44100.0f), b(48000.0f);
    a.open(sf);
    b.open(sf);
    a.noteOn(69);
    b.noteOn(69);
    auto onset = [](const std::vector<float>& v)
    {
        for (size_t i = 0; i < v.size(); ++i)
            if (std::fabs(v[i]) > 0.01f)
                return static_cast<long>(i);
        return -1L;
    };
    std::vector<float> outA, outB;
    for (int i = 0; i < 100; ++i)
    { // interleaved, as two plug-ins in one host
        auto x = a.render(500);
        auto y = b.render(500);
        outA.insert(outA.end(), x.begin(), x.end());
        outB.insert(outB.end(), y.begin(), y.end());
    }
    EXPECT_NEAR(onset(outA), 44100, 50);
    EXPECT_NEAR(onset(outB), 48000, 50);
}

TEST(SynthModule, RenderAndMidiDoNotAllocateAfterWarmUp)
{
    SynthRig rig;
    rig.open(sineFont({Sf2Gen::value(kGenModLfoToPitch, 50), Sf2Gen::value(kGenModLfoToFilterFc, 300),
                       Sf2Gen::value(kGenModEnvToFilterFc, 1000)}));
    rig.noteOn(60);
    rig.render(2048);
    std::vector<float> out(512);
    float* outs[1] = {out.data()};
    g_allocs = 0;
    g_countAllocs = true;
    for (int i = 0; i < 8; ++i)
        rig.noteOn(60 + i); // steals, fades into the ring
    rig.cc(74, 20);
    rig.cc(1, 127);
    rig.send(0xE0, 0, 100);
    rig.send(0xC0, 0); // reloads the preset into the existing records
    rig.noteOn(64);
    for (int i = 0; i < 20; ++i)
        rig.synth.processReplacing(nullptr, outs, 512);
    rig.noteOff(64);
    rig.synth.processReplacing(nullptr, outs, 512);
    g_countAllocs = false;
    EXPECT_EQ(g_allocs.load(), 0);
}

// A program change arrives as MIDI on the audio thread: loading a preset the
// process has never loaded must find every conversion table already built by
// initialize and sampleRateSet. ctest runs each test in a fresh process, so
// here the preset load is the first in the process; the fixture sets every
// generator whose conversion goes through a table.
TEST(SynthModule, FirstProgramChangeInProcessDoesNotAllocate)
{
    SynthRig rig(48000.0f);
    SoundFont2 sf =
        sineFont({Sf2Gen::value(kGenDelayVibLfo, -2000), Sf2Gen::value(kGenFreqVibLfo, 500),
                  Sf2Gen::value(kGenVibLfoToPitch, 50), Sf2Gen::value(kGenDelayModLfo, -3000),
                  Sf2Gen::value(kGenModLfoToFilterFc, 300), Sf2Gen::value(kGenInitialFilterFc, 9000),
                  Sf2Gen::value(kGenAttackVolEnv, -4000), Sf2Gen::value(kGenDecayModEnv, -2000),
                  Sf2Gen::value(kGenModEnvToFilterFc, 1000)});
    sf.presets[0].program = 5;
    rig.image = sf.build();
    ASSERT_EQ(rig.synth.memoryOpen(0, rig.image.data(), static_cast<int>(rig.image.size())), 0);
    std::vector<float> out(512);
    float* outs[1] = {out.data()};
    g_allocs = 0;
    g_countAllocs = true;
    rig.send(0xC0, 5);
    rig.noteOn(69);
    for (int i = 0; i < 20; ++i)
        rig.synth.processReplacing(nullptr, outs, 512);
    g_countAllocs = false;
    EXPECT_EQ(g_allocs.load(), 0);
    EXPECT_GT(rig.synth.regionsGet(0, 0)->countGet(), 0); // the preset did load
    EXPECT_GT(peak(out), 0.01f);                          // and sounds
}

TEST(SynthModule, TimGM6mbPianoSoundsAndFallsSilentAfterRelease)
{
    if (!std::ifstream(kTimGM6mb))
        GTEST_SKIP() << "TimGM6mb.sf2 not installed (Debian package timgm6mb-soundfont)";
    SynthRig rig;
    ASSERT_EQ(rig.synth.fileOpen(0, kTimGM6mb), 0);
    rig.send(0xC0, 0);
    ASSERT_GT(rig.synth.regionsGet(0, 0)->countGet(), 0);
    rig.noteOn(60, 100);
    const std::vector<float> held = rig.render(22050);
    EXPECT_GT(peak(held), 0.01f);
    EXPECT_GT(risingZeroCrossings(held), 50); // C4 is about 262 Hz
    rig.noteOff(60);
    int blocks = 0;
    while (rig.activeVoices() > 0 && blocks < 600)
    {
        rig.render(512);
        ++blocks;
    }
    EXPECT_LT(blocks, 600);
    EXPECT_EQ(peak(rig.render(4096)), 0.0f);
}
