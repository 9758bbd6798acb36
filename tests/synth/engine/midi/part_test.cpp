/*
 * Checks how a part turns controllers, parameter numbers, notes and rhythm assignments into state,
 * first for the plain part and then for the GS part. Most input goes through the module as channel
 * or system exclusive bytes, while some setters are called on the part directly. Order matters in
 * the parameter tests, because a data entry acts on the number selected last. The drum tests
 * follow state that parts share through a drum map.
 */
#include <gtest/gtest.h>

#include "midi_fixture.h"
#include "synth/engine/midi/MMidMapGs.h"

using namespace qn::test;

namespace
{

struct PlainPart : ::testing::Test
{
    MMidModule m{1, 1};
    void SetUp() override { ASSERT_EQ(m.initialize(), 0); }
    MMidPart& p() { return *m.partGet(0, 0); }
    // The helper needs its full name here, since this member hides it.
    void cc(uint8_t n, uint8_t v) { qn::test::cc(m, 0, n, v); }
};

// Part 0 serves as the melodic part and part 9 is on drum map 0 after initialize.
struct GsPart : ::testing::Test
{
    MMidModuleGs m{1, 16, 2};
    void SetUp() override { ASSERT_EQ(m.initialize(), 0); }
    MMidPartGs& p(int k = 0) { return *m.partGsGet(0, k); }
};

} // namespace

TEST_F(PlainPart, InitialValues)
{
    EXPECT_EQ(p().modeGet(), MMidPart::Poly);
    EXPECT_EQ(p().controlChangeGet(126), 1);
    EXPECT_EQ(p().controlChangeGet(11), 127);
    EXPECT_EQ(p().controlChangeGet(10), 64);
    EXPECT_EQ(p().controlChangeGet(74), 64);
    // Bend sensitivity 2, centred tuning and bend, and 0x7F7F for no parameter selected are the
    // values the later tests start from.
    EXPECT_EQ(p().pitchBendSensitivityGet(), 2);
    EXPECT_EQ(p().masterFineTuneGet(), 8192);
    EXPECT_EQ(p().masterCoarseTuneGet(), 64);
    EXPECT_EQ(p().pitchBendGet(), 8192);
    EXPECT_EQ(p().rpnGet(), 0x7F7F);
    EXPECT_EQ(p().nrpnGet(), 0x7F7F);
}

TEST_F(PlainPart, RegisteredParameters)
{
    struct Step
    {
        uint8_t n, v;
    };
    // RPN 0: bend sensitivity from the MSB, LSB ignored.
    for (Step s : {Step{101, 0}, Step{100, 0}, Step{6, 12}, Step{38, 99}})
        cc(s.n, s.v);
    EXPECT_EQ(p().pitchBendSensitivityGet(), 12);
    EXPECT_EQ(m.rpnGet(0, 0), 0);
    // RPN 1: fine tune MSB then LSB.
    cc(100, 1);
    cc(6, 0x40);
    EXPECT_EQ(p().masterFineTuneGet(), 8192);
    // The low byte is added to the stored high byte: 0x40 * 128 + 0x10 = 8208.
    cc(38, 0x10);
    EXPECT_EQ(p().masterFineTuneGet(), 8208);
    // A new high byte clears the low one: the result is 8320, not 8336.
    cc(6, 0x41);
    EXPECT_EQ(p().masterFineTuneGet(), 0x41 * 128);
    // RPN 2: coarse tune from the MSB.
    cc(100, 2);
    cc(6, 70);
    cc(38, 5);
    EXPECT_EQ(p().masterCoarseTuneGet(), 70);
    // RPN null: the next data entry only stores.
    cc(101, 127);
    cc(100, 127);
    EXPECT_EQ(p().rpnGet(), 0x7F7F);
    cc(6, 3);
    EXPECT_EQ(p().masterCoarseTuneGet(), 70);
    EXPECT_EQ(p().pitchBendSensitivityGet(), 12);
    EXPECT_EQ(p().controlChangeGet(6), 3);
}

TEST_F(PlainPart, NrpnCancelsRpn)
{
    cc(101, 0);
    cc(100, 0);
    cc(99, 1);
    cc(98, 0x20);
    // Choosing an NRPN sets the RPN back to null. Otherwise the data entry of 9 below would go to
    // RPN 0 and change the bend sensitivity.
    EXPECT_EQ(p().rpnGet(), 0x7F7F);
    EXPECT_EQ(p().nrpnGet(), 0x0120);
    cc(6, 9); // a plain part does nothing with NRPN data
    EXPECT_EQ(p().pitchBendSensitivityGet(), 2);
    EXPECT_EQ(p().controlChangeGet(74), 64);
}

TEST_F(PlainPart, SpecialControllers)
{
    // Controller 10 turns pan 0 into 1, whereas the GS part pan parameter keeps 0.
    cc(10, 0);
    EXPECT_EQ(p().controlChangeGet(10), 1);
    // Reset all controllers: bend, modulation, expression, pedals only.
    channel(m, 0x90, {60, 100});
    channel(m, 0xE0, {0, 0});
    cc(1, 50);
    cc(11, 20);
    cc(64, 127);
    cc(66, 127);
    cc(67, 127);
    // Volume, bank and the selected RPN are set as well, because they have to survive the reset
    // that follows.
    cc(7, 30);
    cc(0, 4);
    cc(101, 0);
    cc(100, 0);
    cc(121, 0);
    EXPECT_EQ(p().pitchBendGet(), 8192);
    EXPECT_EQ(p().controlChangeGet(1), 0);
    EXPECT_EQ(p().controlChangeGet(11), 127);
    EXPECT_EQ(p().controlChangeGet(64), 0);
    EXPECT_EQ(p().controlChangeGet(66), 0);
    EXPECT_EQ(p().controlChangeGet(67), 0);
    EXPECT_EQ(p().controlChangeGet(7), 30);
    EXPECT_EQ(p().controlChangeGet(0), 4);
    EXPECT_EQ(p().rpnGet(), 0);
    // All sound off / all notes off only with value 0.
    cc(120, 1);
    cc(123, 5);
    // The count also shows that resetting the controllers did not release the note.
    EXPECT_EQ(p().heldNoteCount(60), 1);
    cc(123, 0);
    EXPECT_EQ(p().heldNoteCount(60), 0);
    // Mono and poly limits.
    p().monoSet(17);
    EXPECT_EQ(p().modeGet(), MMidPart::Poly);
    cc(126, 4);
    EXPECT_EQ(p().modeGet(), MMidPart::Mono);
    EXPECT_EQ(p().controlChangeGet(126), 4);
    p().polySet(1);
    EXPECT_EQ(p().modeGet(), MMidPart::Mono);
    cc(127, 0);
    EXPECT_EQ(p().modeGet(), MMidPart::Poly);
    // Any other controller is stored.
    cc(91, 40);
    EXPECT_EQ(p().controlChangeGet(91), 40);
}

TEST_F(PlainPart, NotesAndBend)
{
    channel(m, 0x90, {60, 100});
    channel(m, 0x90, {60, 100});
    channel(m, 0x90, {60, 0}); // velocity 0 is a note-off
    EXPECT_EQ(p().heldNoteCount(60), 1);
    channel(m, 0x80, {60, 0});
    // One note-off more than there are notes held: the count stays at 0 and does not wrap.
    channel(m, 0x80, {60, 0});
    EXPECT_EQ(p().heldNoteCount(60), 0);
    struct Bend
    {
        uint8_t lsb, msb;
        uint16_t value;
    };
    // The value is msb * 128 + lsb, so 0x20 and 0x01 give 4097.
    for (Bend b : {Bend{0, 0x40, 8192}, Bend{0x7F, 0x7F, 16383}, Bend{0, 0, 0}, Bend{0x01, 0x20, 4097}})
    {
        channel(m, 0xE0, {b.lsb, b.msb});
        EXPECT_EQ(p().pitchBendGet(), b.value);
    }
}

TEST_F(PlainPart, RegartNote)
{
    // 255 means that no note is held.
    EXPECT_EQ(p().regartNote(60), 255);
    channel(m, 0x90, {55, 1});
    EXPECT_EQ(p().regartNote(60), 55);
    channel(m, 0x90, {67, 1});
    // The answer is not the nearest held note: 55 is five keys away, but 67, seven keys away, is
    // returned.
    EXPECT_EQ(p().regartNote(60), 67);
    EXPECT_EQ(p().regartNote(200), 67); // out-of-range note: everything held lies below
    m.partGet(0, 0)->allNoteOffSet();
    EXPECT_EQ(p().regartNote(0), 255);
}

TEST_F(GsPart, NrpnSoundControllers)
{
    struct Case
    {
        uint8_t msb, lsb;
        int controller;
    };
    const Case cases[] = {{1, 0x08, 76}, {1, 0x09, 77}, {1, 0x0A, 78}, {1, 0x20, 74},
                          {1, 0x21, 71}, {1, 0x63, 73}, {1, 0x64, 75}, {1, 0x66, 72}};
    for (const Case& c : cases)
    {
        cc(m, 0, 99, c.msb);
        cc(m, 0, 98, c.lsb);
        cc(m, 0, 6, 80);
        EXPECT_EQ(p().controlChangeGet(uint8_t(c.controller)), 80) << "NRPN " << int(c.lsb);
        // Back to 64, so that the last loop can tell whether the unassigned NRPN changed one of
        // these controllers.
        cc(m, 0, 6, 64);
    }
    cc(m, 0, 98, 0x00); // NRPN 0x0100: nothing
    cc(m, 0, 6, 10);
    for (const Case& c : cases)
        EXPECT_EQ(p().controlChangeGet(uint8_t(c.controller)), 64);
}

TEST_F(GsPart, ControllerReceiveSwitches)
{
    sysex(m, dt1(0x40110C, {0})); // volume receive off
    cc(m, 0, 7, 10);
    EXPECT_EQ(p().controlChangeGet(7), 100);
    sysex(m, dt1(0x40110D, {0}));
    cc(m, 0, 10, 10);
    EXPECT_EQ(p().controlChangeGet(10), 64);
    sysex(m, dt1(0x40110F, {0}));
    cc(m, 0, 64, 127);
    EXPECT_EQ(p().controlChangeGet(64), 0);
    sysex(m, dt1(0x401108, {0})); // note messages off
    channel(m, 0x90, {60, 100});
    EXPECT_EQ(p().heldNoteCount(60), 0);
    p().monoSet(4);
    // Controller 126 stays at 1 here, while the plain part stores the 4 it is sent.
    EXPECT_EQ(p().controlChangeGet(126), 1);
}

TEST_F(GsPart, ReceiveChannelChangeSilencesOnlyWhenItChanges)
{
    channel(m, 0x90, {60, 100});
    // Part 0 is already on channel 0, so this changes nothing and the note goes on.
    p().rxChannelSet(0);
    EXPECT_EQ(p().heldNoteCount(60), 1);
    p().rxChannelSet(5);
    EXPECT_EQ(p().heldNoteCount(60), 0);
    EXPECT_TRUE(p().canReceiveEvent(0, 5));
    p().rxChannelSet(16); // matches no channel
    for (uint8_t ch = 0; ch < 16; ++ch)
        EXPECT_FALSE(p().canReceiveEvent(0, ch));
}

TEST_F(GsPart, VelocityTable)
{
    for (int k : {0, 1, 64, 127})
        EXPECT_EQ(p().velocityTableGet(uint8_t(k)), k);
    p().velocitySenseDepthSet(127);
    // The values agree with index * 127 / 64, rounded down and held at 127: 63 gives 125, and 65
    // would give 128.
    EXPECT_EQ(p().velocityTableGet(63), 125);
    EXPECT_EQ(p().velocityTableGet(64), 127);
    EXPECT_EQ(p().velocityTableGet(65), 127);
    p().velocitySenseDepthSet(0);
    p().velocitySenseOffsetSet(0);
    EXPECT_EQ(p().velocityTableGet(100), 0);
    EXPECT_EQ(p().velocityTableGet(0xFF), 0); // masked index
}

TEST_F(GsPart, DrumPartsOnOneMapStayInStep)
{
    // Part 9 plays map 0 after the reset; make part 3 a drum part on it too.
    sysex(m, dt1(0x401415, {1}));
    ASSERT_EQ(p(3).drumMap(), 0);
    ASSERT_EQ(p(9).drumMap(), 0);
    MMidMapGs* map = m.mapGet(0, 0);

    // Sent on the channel of part 9 only; part 3 gets the program through the map they share.
    channel(m, 0xC9, {25}); // bank MSB 0: shared
    EXPECT_EQ(p(9).programChangeGet(), 25);
    EXPECT_EQ(p(3).programChangeGet(), 25);
    EXPECT_EQ(map->programGet(), 25);
    EXPECT_EQ(p(0).programChangeGet(), 0); // melodic part untouched

    cc(m, 9, 0, 1); // bank MSB 1 goes to the map and the other drum part
    EXPECT_EQ(map->bankSelMGet(), 1);
    EXPECT_EQ(p(3).controlChangeGet(0), 1);
    // With bank MSB 1 the program is no longer shared, so part 3 and the map keep 25.
    channel(m, 0xC9, {40}); // now the change stays on the part
    EXPECT_EQ(p(9).programChangeGet(), 40);
    EXPECT_EQ(p(3).programChangeGet(), 25);
    EXPECT_EQ(map->programGet(), 25);

    sysex(m, dt1(0x404401, {7})); // tone map-0 number on part 3
    EXPECT_EQ(map->toneMap0NumberGet(), 7);
    EXPECT_EQ(p(9).toneMap0NumberGet(), 7);
    EXPECT_EQ(p(9).toneMap(), 7);
    EXPECT_EQ(p(0).toneMap(), 2);
}

TEST_F(GsPart, RhythmAssignment)
{
    MMidMapGs* map = m.mapGet(0, 1);
    // The map gets a program other than the part's 0, so that taking it over can be seen.
    map->programChangeSet(30);
    map->bankSelMSet(0);
    channel(m, 0x90, {60, 100});
    p().useForRhythmPartSet(2, map);
    EXPECT_EQ(p().programChangeGet(), 30); // takes over the map's selection
    EXPECT_EQ(p().heldNoteCount(60), 0);
    channel(m, 0x90, {60, 100});
    p().useForRhythmPartSet(2, map); // same assignment: nothing, not even silence
    EXPECT_EQ(p().heldNoteCount(60), 1);
    p().useForRhythmPartSet(1, nullptr); // no map: nothing
    // Number 1 would have meant map index 0, so an index of 1 proves that the assignment from
    // number 2 still stands.
    EXPECT_EQ(p().drumMap(), 1);
    cc(m, 0, 0, 3);
    // Leaving the drum map needs no map pointer. It silences the part and sets its bank and
    // program to 0, but the map keeps its own program.
    p().useForRhythmPartSet(0, nullptr);
    EXPECT_EQ(p().drumMap(), -1);
    EXPECT_EQ(p().heldNoteCount(60), 0);
    EXPECT_EQ(p().controlChangeGet(0), 0);
    EXPECT_EQ(p().programChangeGet(), 0);
    EXPECT_EQ(map->programGet(), 30);
}
