// Synth part: the level tables, pitch, gain and key shift arithmetic, and how
// MIDI controllers reach the part's record and its sounding voices.
#include <gtest/gtest.h>

#include "synth_rig.h"
#include "synth/engine/voices/MSynVoiceWtbl.h"

using namespace qn_test;

TEST(SynthPart, VolumeVelocityAndEffectSendTables)
{
    struct Row
    {
        int v;
        int16_t cb;
    } squared[] = {{0, 960}, {1, 841}, {2, 721}, {16, 359}, {32, 239}, {64, 119}, {100, 41}, {127, 0}};
    // This is the squared curve, 400 x log10(127 / v) cut to a whole number: 64 gives 400 x 0.2976
    // = 119. The logarithm has no value at 0, so that entry is pinned to 960, the silent level.
    for (const Row& r : squared)
    {
        EXPECT_EQ(MSynPartBase::shVol2Cb()[r.v], r.cb) << r.v;
        EXPECT_EQ(MSynPartBase::shVelocity2Cb()[r.v], r.cb) << r.v;
    }
    Row linear[] = {{0, 960}, {64, 59}, {127, 0}};
    // Half the slope of the squared curve: 200 x log10(127 / 64) = 59.
    for (const Row& r : linear)
        EXPECT_EQ(MSynPartBase::shEffectSend2Cb()[r.v], r.cb) << r.v;
    // The plain formula would give about 1009 cB here; the result stops at 960.
    EXPECT_EQ(MSynPartBase::linear2Cb(0.000009f), 960);
    EXPECT_EQ(MSynPartBase::linear2Cb(0.5f), 60);
}

TEST(SynthPart, GainFromMasterVolumeAndControllers)
{
    SynthRig rig;
    rig.synth.masterVolumeSet(0, 100);
    rig.cc(7, 100);
    rig.cc(11, 100);
    // Attenuations in centibels add up: master volume, cc 7 and cc 11 at 100 cost 41 each, 3 x 41
    // = 123. The bus figure lies 60 above that.
    EXPECT_EQ(rig.part().gainGet(), 123);
    EXPECT_EQ(rig.part().info.busGain[0], 183);
    rig.cc(7, 0);
    // Volume 0 alone brings 960, and the other terms must not push the sum past it.
    EXPECT_EQ(rig.part().info.busGain[0], 960);
}

TEST(SynthPart, PitchFromBendTuneAndKeyShift)
{
    SynthRig rig;
    MSynPartGs& p = rig.part();
    struct
    {
        int lsb, msb;
        int16_t cents;
    } bends[] = {{127, 127, 199}, {0, 0, -200}, {0, 64, 0}};
    for (const auto& b : bends)
    {
        // The low byte goes first, and the 14-bit value is centred on 8192. Full up is therefore
        // 8191 steps, 8191 x 200 / 8192 cut to 199, while full down reaches -200 exactly.
        rig.send(0xE0, uint8_t(b.lsb), uint8_t(b.msb));
        EXPECT_EQ(p.info.pitch, b.cents) << b.msb;
    }
    rig.send(0xE0, 0, 64);
    rig.synth.masterTuneSet(0, -5);
    EXPECT_EQ(p.info.pitch, 0);
    rig.synth.masterTuneSet(0, -15);
    // The results 0 for -5 and -1 for -15 fit tenths of a cent cut toward zero; rounding down
    // would give -1 and -2.
    EXPECT_EQ(p.info.pitch, -1);
    rig.synth.masterTuneSet(0, 0);

    // RPN 2 coarse tune +2 semitones, heard from the next bend or note.
    rig.cc(101, 0);
    rig.cc(100, 2);
    // Data entry is centred on 64, so 66 means 2 semitones, or 200 cents.
    rig.cc(6, 66);
    EXPECT_EQ(p.basePitchGet(), 200);
    rig.send(0xE0, 0, 64);
    EXPECT_EQ(p.info.pitch, 200);

    struct
    {
        int master, pitch, shift;
    } shifts[] = {{76, 64, 12}, {100, 100, 24}, {0, 0, -24}, {64, 64, 0}};
    for (const auto& s : shifts)
    {
        rig.synth.masterKeyShiftSet(0, uint8_t(s.master));
        p.pitchKeyShiftSet(uint8_t(s.pitch));
        // Both settings are offsets from 64, and their sum is clamped to 24 either way: 100 and
        // 100 give 36 + 36 = 72, held at 24.
        EXPECT_EQ(p.info.keyShift, s.shift) << s.master << "/" << s.pitch;
    }
}

TEST(SynthPart, SoundControllersBecomeBiases)
{
    SynthRig rig;
    MSynPartGs& p = rig.part();
    rig.cc(71, 70);
    rig.cc(72, 10);
    rig.cc(73, 127);
    rig.cc(74, 0);
    rig.cc(75, 64);
    rig.cc(77, 100);
    rig.cc(78, 1);
    rig.cc(1, 90);
    // A bias is the controller value minus 64, so 70 gives 6 and 64 is neutral. cc 72 feeds both
    // release biases, while cc 1 is kept raw.
    EXPECT_EQ(p.info.qBias, 6);
    EXPECT_EQ(p.info.volReleaseBias, -54);
    EXPECT_EQ(p.info.filReleaseBias, -54);
    EXPECT_EQ(p.info.volAttackBias, 63);
    EXPECT_EQ(p.info.cutoffBias, -64);
    EXPECT_EQ(p.info.volDecayBias, 0);
    EXPECT_EQ(p.info.vibDepthBias, 36);
    EXPECT_EQ(p.info.vibDelayBias, -63);
    EXPECT_EQ(p.info.cc1, 90);
}

namespace
{
tw::kit::SoundFont2 filteredTone()
{
    using namespace tw::kit;
    // Sample mode 1 loops continuously, so notes keep sounding across renders. The 6000 cent
    // cutoff leaves the filter room to move down.
    return simpleSoundFont(oneCycleSine(100), 0, 100, 69,
                           {Sf2Gen::value(kGenSampleModes, 1), Sf2Gen::value(kGenInitialFilterFc, 6000)});
}
} // namespace

TEST(SynthPart, CutoffControllerMovesSoundingVoicesAttackOnlyLaterNotes)
{
    SynthRig rig;
    rig.open(filteredTone());
    rig.noteOn(69);
    rig.render(64);
    auto* v = static_cast<MSynVoiceWtbl*>(rig.synth.voice(rig.synth.playingList().at(0)));
    const int before = v->filterGet()->cutoffIndexGet();
    rig.cc(74, 30);
    rig.render(64);
    // One bias unit moves the index one step: 30 - 64 = -34.
    EXPECT_EQ(v->filterGet()->cutoffIndexGet(), before - 34);

    const long attack = v->volEnvGet()->attackCountGet();
    rig.cc(73, 127);
    EXPECT_EQ(v->volEnvGet()->attackCountGet(), attack); // sounding voice unchanged
    rig.noteOn(72);
    auto* w = static_cast<MSynVoiceWtbl*>(rig.synth.voice(rig.synth.playingList().at(1)));
    EXPECT_GT(w->volEnvGet()->attackCountGet(), 40000); // attack moved 126 GS steps
}

TEST(SynthPart, KeyRangeHoldPedalAndVelocityZero)
{
    SynthRig rig;
    rig.open(filteredTone());
    rig.part().keyboardRangeLowSet(60);
    rig.noteOn(50);
    EXPECT_EQ(rig.activeVoices(), 0);
    rig.noteOff(50); // still processed: nothing to release, counter stays 0
    EXPECT_EQ(rig.part().heldNoteCount(50), 0);

    rig.noteOn(60);
    rig.noteOn(64);
    // A voice that never rendered is freed at its note off instead of releasing, so without this
    // render the release count below would be 0.
    rig.render(64);
    rig.cc(64, 127);
    rig.noteOff(60);
    // A held voice still counts as playing.
    EXPECT_EQ(rig.synth.numPlayVoicesGet(), 2); // 60 held by the pedal
    rig.cc(64, 0);
    EXPECT_EQ(rig.synth.numPlayVoicesGet(), 1); // 64 still down
    EXPECT_EQ(rig.synth.numReleaseVoicesGet(), 1);
    rig.noteOn(64, 0); // velocity 0 is a note off
    EXPECT_EQ(rig.synth.numPlayVoicesGet(), 0);
}

TEST(SynthPart, HostileDataBytesAreMaskedBeforeTableLookups)
{
    SynthRig rig;
    rig.open(filteredTone());
    rig.send(0x90, 0xFF, 0xFF); // key 127, velocity 127
    rig.send(0xB0, 0xC7, 0xFF); // controller 71 (0xC7 & 0x7F), value 127
    rig.send(0xB0, 0x87, 0x80); // controller 7, value 0
    rig.send(0x80, 0xFF, 0xFF);
    rig.render(64);
    EXPECT_EQ(rig.part().info.qBias, 63);
    EXPECT_EQ(rig.part().info.busGain[0], 960);
    MMidEvent shortNote;
    uint8_t one = 60;
    shortNote.status = 0x90;
    // The note-on lacks its velocity byte and data points at a single byte, so the message has to
    // be dropped before a second one is read.
    shortNote.length = 1;
    shortNote.data = &one;
    rig.synth.channelMessageSet(&shortNote);
    EXPECT_EQ(rig.part().heldNoteCount(60), 0);
}

TEST(SynthPart, MonoModeCutsAndFallsBackToTheNearestHeldKey)
{
    SynthRig rig;
    rig.open(filteredTone());
    rig.cc(126, 1);
    ASSERT_EQ(rig.part().info.mono, 1);
    rig.noteOn(60);
    rig.render(64);
    rig.noteOn(64);
    ASSERT_EQ(rig.synth.numPlayVoicesGet(), 1);
    EXPECT_EQ(rig.synth.voice(rig.synth.playingList().at(0))->noteGet(), 64);
    rig.render(64);
    rig.noteOff(64); // 60 is still down: it sounds again
    ASSERT_EQ(rig.synth.numPlayVoicesGet(), 1);
    EXPECT_EQ(rig.synth.voice(rig.synth.playingList().at(0))->noteGet(), 60);
    rig.cc(127, 0);
    EXPECT_EQ(rig.part().info.mono, 0);
}
