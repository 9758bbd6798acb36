/*
 * Sends raw byte messages to a GS MIDI module and checks what it stores, passes on or refuses.
 * Results are read back from the module's master values and the part's state, or from the return
 * code where a test calls the Roland handler directly. Both fixtures build and initialise a new
 * module for each test, so a test starts from the reset defaults. Tests for refused messages often
 * write a non-default value first, so that an unwanted write or reset would show. The volume hooks
 * are the exception to this isolation: they are set outside the module and must be cleared again.
 */
#include <gtest/gtest.h>

#include "midi_fixture.h"
#include "synth/engine/midi/MMidMapGs.h"

using namespace qn::test;

namespace
{

// A GS part that counts what reaches it.
struct SpyPart : MMidPartGs
{
    using MMidPartGs::MMidPartGs;
    // Each counter goes up before the call is forwarded, so it shows that the module delivered the
    // event even if the part then ignores it.
    int programs = 0, notes = 0, bends = 0, controls = 0;
    int programChangeSet(MMidEvent* e) override
    {
        ++programs;
        return MMidPartGs::programChangeSet(e);
    }
    int noteOnSet(MMidEvent* e) override
    {
        ++notes;
        return MMidPartGs::noteOnSet(e);
    }
    int pitchBendChangeSet(MMidEvent* e) override
    {
        ++bends;
        return MMidPartGs::pitchBendChangeSet(e);
    }
    int controlChangeSet(MMidEvent* e) override
    {
        ++controls;
        return MMidPartGs::controlChangeSet(e);
    }
};

struct Product : ::testing::Test
{
    MMidModuleGs m{1, 1, 2};
    // Declared after m because the part's constructor takes the module's address.
    SpyPart* spy = new SpyPart(0, 0, &m);
    void SetUp() override
    {
        // The spy takes the slot before initialize runs, so the defaults read through part() are
        // the spy's own.
        ASSERT_TRUE(m.partSlotSet(0, 0, spy));
        ASSERT_EQ(m.initialize(), 0);
    }
    MMidPartGs& part() { return *spy; }
};

// One port with all sixteen parts, so that every part block has a part to address.
struct SixteenParts : ::testing::Test
{
    MMidModuleGs m{1, 16, 2};
    void SetUp() override { ASSERT_EQ(m.initialize(), 0); }
    MMidPartGs& part(int k) { return *m.partGsGet(0, k); }
};

} // namespace

TEST(MMidModuleGs, CountsAreLimited)
{
    // Counts out of range are clamped, not rejected: 0 ports, 0 parts and 5 maps become 1, 1 and
    // 2, while 9, 99 and 0 become the two maxima and 1.
    MMidModuleGs a(0, 0, 5), b(9, 99, 0);
    EXPECT_EQ(a.portCountGet(), 1);
    EXPECT_EQ(a.partsPerPortGet(), 1);
    EXPECT_EQ(a.mapsPerPortGet(), 2);
    EXPECT_EQ(b.portCountGet(), MMidModule::kMaxPorts);
    EXPECT_EQ(b.partsPerPortGet(), MMidModule::kMaxParts);
    EXPECT_EQ(b.mapsPerPortGet(), 1);
}

TEST_F(Product, InitialiseGivesGsDefaults)
{
    EXPECT_EQ(m.deviceIdGet(), 0x10);
    EXPECT_EQ(m.masterVolumeGet(0), 127);
    EXPECT_EQ(m.masterPanpotGet(0), 64);
    EXPECT_EQ(m.masterKeyShiftGet(0), 64);
    EXPECT_EQ(m.masterTuneGet(0), 0);
    EXPECT_EQ(part().drumMap(), -1);
    EXPECT_EQ(part().controlChangeGet(7), 100);
    EXPECT_EQ(m.masterVolumeGet(5), 0); // outside the module
}

TEST(MMidModuleGs, ChecksumTable)
{
    // Address, data and checksum bytes must add up to a multiple of 128. In the first row 0x40 +
    // 0x7F + 0x41 = 0x100, which gives 0; a last byte of 0x42 leaves a remainder of 1 and gives
    // 24.
    struct Case
    {
        Bytes msg;
        int result;
    };
    const Case cases[] = {
        {{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, 0},
        {{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x42, 0xF7}, 24},
        {{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x64, 0x58, 0xF7}, 0},
        {{0x41, 0x10, 0x42, 0x12, 0x40, 0xF7}, 24}, // shorter than 7
    };
    for (const Case& c : cases)
    {
        ExactBytes b(c.msg);
        MMidEvent e{0, 0xF0, uint32_t(b.size), b.p.get()};
        EXPECT_EQ(MMidModuleGs::checkSum(&e), c.result);
    }
    // The other tests rely on dt1, so it is compared with bytes written by hand: 0x40 + 0x04 +
    // 0x64 = 0xA8, and 0x58 brings that to 0x100.
    EXPECT_EQ(dt1(0x400004, {0x64}), (Bytes{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x64, 0x58, 0xF7}));
}

TEST_F(Product, GsResetMessageResetsPartsAndMasters)
{
    sysex(m, dt1(0x400004, {50}));
    sysex(m, dt1(0x400006, {10}));
    // The low nibbles form 0x07E8 = 2024, and less the centre of 1024 this is a tune of 1000.
    sysex(m, dt1(0x400000, {0x00, 0x07, 0x0E, 0x08}));
    cc(m, 0, 7, 20);
    // Selects RPN 0, so that the return to the null number 0x7F7F can be seen after the reset.
    cc(m, 0, 101, 0);
    cc(m, 0, 100, 0);
    ASSERT_EQ(m.masterVolumeGet(0), 50);
    ASSERT_EQ(part().masterTuneGet(), 1000);

    // Wrong checksum: ignored.
    sysex(m, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x42, 0xF7});
    EXPECT_EQ(m.masterVolumeGet(0), 50);

    sysex(m, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    EXPECT_EQ(m.masterVolumeGet(0), 127);
    EXPECT_EQ(m.masterPanpotGet(0), 64);
    EXPECT_EQ(m.masterTuneGet(0), 0);
    EXPECT_EQ(part().masterTuneGet(), 0);
    EXPECT_EQ(part().controlChangeGet(7), 100);
    EXPECT_EQ(m.rpnGet(0, 0), 0x7F7F);
    EXPECT_EQ(part().rxBankSelectGet(), 1);
}

TEST_F(Product, DeviceModelAndCommandMustMatch)
{
    // Each message differs from an accepted one in a single header byte: device 0x11, model 0x45
    // or command 0x11. The checksum covers only the bytes after the header and is correct in all
    // three, so it cannot be the reason for the refusal.
    for (const Bytes& msg :
         {dt1(0x400004, {50}, 0x11), Bytes{0x41, 0x10, 0x45, 0x12, 0x40, 0x00, 0x04, 0x32, 0x0A, 0xF7},
          Bytes{0x41, 0x10, 0x42, 0x11, 0x40, 0x00, 0x04, 0x32, 0x0A, 0xF7}})
        sysex(m, msg);
    EXPECT_EQ(m.masterVolumeGet(0), 127);
}

TEST_F(Product, MasterTuneDecode)
{
    struct Case
    {
        Bytes d;
        int tune;
    };
    // Each data byte carries four bits, highest first, and 1024 is subtracted: 0x0018 = 24 gives
    // -1000. The last row shows that the result is not limited to 1000 either way, as 0x0FFF gives
    // 3071.
    const Case cases[] = {{{0x00, 0x04, 0x00, 0x00}, 0},
                          {{0x00, 0x00, 0x01, 0x08}, -1000},
                          {{0x00, 0x07, 0x0E, 0x08}, 1000},
                          {{0x00, 0x0F, 0x0F, 0x0F}, 4095 - 1024}};
    for (const Case& c : cases)
    {
        sysex(m, dt1(0x400000, c.d));
        EXPECT_EQ(m.masterTuneGet(0), c.tune);
        EXPECT_EQ(part().masterTuneGet(), c.tune);
    }
}

TEST_F(Product, CommonParametersAndSecondPortAddress)
{
    sysex(m, dt1(0x500004, {33})); // second port of the pair: masters cover every port
    EXPECT_EQ(m.masterVolumeGet(0), 33);
    EXPECT_EQ(part().masterVolumeGet(), 33);
    sysex(m, dt1(0x400005, {70}));
    EXPECT_EQ(part().masterKeyShiftGet(), 70);
    sysex(m, dt1(0x400006, {0}));
    EXPECT_EQ(m.masterPanpotGet(0), 0);
}

TEST(MMidModuleGs, BlockToPartTable)
{
    // Block 0 is the tenth part, blocks 1 to 9 are the parts before it, and from block 10 on the
    // numbers agree.
    const int expect[16] = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
    for (int b = 0; b < 16; ++b)
        EXPECT_EQ(MMidModuleGs::blockToPart(b), expect[b]);
}

TEST_F(SixteenParts, PartBlocksAddressTheirParts)
{
    for (int block = 0; block < 16; ++block)
    {
        // The block is the low nibble of the middle address byte: block 3 gives 0x401319 and must
        // set part 2 to 4. No written value equals the default of 100, so a write that went astray
        // would fail the check.
        EXPECT_EQ(roland(m, dt1(0x401019 | (block << 8), {uint8_t(block + 1)})), 0);
        EXPECT_EQ(part(MMidModuleGs::blockToPart(block)).controlChangeGet(7), block + 1);
    }
    // The tenth part is the drum part on the first map after a reset.
    EXPECT_EQ(part(9).drumMap(), 0);
    EXPECT_EQ(part(0).drumMap(), -1);
}

TEST_F(Product, OnlyBlockOneReachesTheSinglePart)
{
    // Block 1 is part 0. Block 0 means part 9, which a module with one part does not have, and
    // 0x50 addresses a second port, so both return 22 and the 55 stays in place.
    EXPECT_EQ(roland(m, dt1(0x401119, {55})), 0);
    EXPECT_EQ(part().controlChangeGet(7), 55);
    EXPECT_EQ(roland(m, dt1(0x401019, {66})), 22);
    EXPECT_EQ(roland(m, dt1(0x501119, {66})), 22);
    EXPECT_EQ(part().controlChangeGet(7), 55);
    EXPECT_EQ(roland(m, dt1(0x000110, {0})), 22); // system parameter for port 1
    EXPECT_EQ(roland(m, dt1(0x000101, {0})), 0);
}

TEST_F(Product, PartParametersReachTheirSetters)
{
    sysex(m, dt1(0x401100, {3, 17}));
    EXPECT_EQ(part().controlChangeGet(0), 3);
    EXPECT_EQ(part().programChangeGet(), 17);
    // Two 7-bit bytes, high one first: 0x41 * 128 + 5 = 8325.
    sysex(m, dt1(0x40112A, {0x41, 0x05}));
    EXPECT_EQ(part().masterFineTuneGet(), 0x41 * 128 + 5);
    sysex(m, dt1(0x401113, {0}));
    EXPECT_EQ(part().modeGet(), MMidPart::Mono);
    sysex(m, dt1(0x401113, {1}));
    EXPECT_EQ(part().modeGet(), MMidPart::Poly);
    sysex(m, dt1(0x40111C, {0}));
    EXPECT_EQ(part().controlChangeGet(10), 0); // part pan 0 stays 0
    sysex(m, dt1(0x401132, {90}));
    EXPECT_EQ(part().controlChangeGet(74), 90);
    sysex(m, dt1(0x404101, {5}));
    EXPECT_EQ(part().toneMap0NumberGet(), 5);
    sysex(m, dt1(0x40111A, {127}));
    EXPECT_EQ(part().velocityTableGet(64), 127);
}

TEST_F(Product, UseForRhythmPartBeyondTheMapsIsIgnored)
{
    // Value N stands for map N - 1 and 0 for no map. With two maps, 3 and 127 are out of range and
    // leave the assignment as it was.
    sysex(m, dt1(0x401115, {3}));
    EXPECT_EQ(part().drumMap(), -1);
    sysex(m, dt1(0x401115, {127}));
    EXPECT_EQ(part().drumMap(), -1);
    sysex(m, dt1(0x401115, {2}));
    EXPECT_EQ(part().drumMap(), 1);
    EXPECT_EQ(part().drumMapGet(), m.mapGet(0, 1));
    sysex(m, dt1(0x401115, {1}));
    EXPECT_EQ(part().drumMapGet(), m.mapGet(0, 0));
    sysex(m, dt1(0x401115, {0}));
    EXPECT_EQ(part().drumMap(), -1);

    MMidModuleGs one(1, 1, 1); // one drum map: 2 names no map either
    ASSERT_EQ(one.initialize(), 0);
    sysex(one, dt1(0x401115, {2}));
    EXPECT_EQ(one.partGsGet(0, 0)->drumMap(), -1);
}

TEST_F(Product, ShortOrTruncatedSysExIsIgnored)
{
    const Bytes cases[] = {
        {},
        {0x41},
        {0x7E},
        {0x7E, 0x7F, 0x09},             // GM on without its sub-ID
        {0x7F, 0x7F, 0x04, 0x01, 0x00}, // master volume without its MSB
        {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04},
        dt1(0x400000, {0x00, 0x07}), // master tune needs four bytes
        dt1(0x401100, {5}),          // bank and program need two
        dt1(0x40112A, {0x41}),
        dt1(0x400004, {}),
    };
    // Both values differ from the defaults, so neither a partial write nor an accidental reset by
    // one of the cases can go unnoticed.
    sysex(m, dt1(0x400004, {90}));
    sysex(m, dt1(0x400000, {0x00, 0x07, 0x0E, 0x08}));
    for (const Bytes& c : cases)
        sysex(m, c);
    EXPECT_EQ(m.masterVolumeGet(0), 90);
    EXPECT_EQ(m.masterTuneGet(0), 1000);
    EXPECT_EQ(part().programChangeGet(), 0);
    EXPECT_EQ(part().masterFineTuneGet(), 8192);
    // A length of 5 with no data behind it, and then no event at all: the test passes if both
    // calls return.
    MMidEvent null{0, 0xF0, 5, nullptr};
    m.systemExclusiveMessageSet(&null);
    m.systemExclusiveMessageSet(nullptr);
}

TEST_F(Product, GmSystemOnAndOffBothReset)
{
    for (const Bytes& gm : {Bytes{0x7E, 0x7F, 0x09, 0x01, 0xF7}, Bytes{0x7E, 0x7F, 0x09, 0x02, 0xF7}})
    {
        // The GM message of the previous pass switched bank select off, and the GS reset switches
        // it on again. Without this, the bank set to 8 below would be ignored in the second pass
        // and its return to 0 would prove nothing.
        sysex(m, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
        sysex(m, dt1(0x400004, {40}));
        cc(m, 0, 0, 8);
        sysex(m, gm);
        EXPECT_EQ(m.masterVolumeGet(0), 127);
        EXPECT_EQ(part().controlChangeGet(0), 0);
        EXPECT_EQ(part().rxBankSelectGet(), 0);
        EXPECT_EQ(part().rxBankSelectLsbGet(), 0);
        EXPECT_EQ(part().rxNrpnGet(), 0);
        // Bank select is now ignored; controller 32 always sets LSB 0.
        cc(m, 0, 0, 8);
        EXPECT_EQ(part().controlChangeGet(0), 0);
        cc(m, 0, 32, 5);
        EXPECT_EQ(part().controlChangeGet(32), 0);
    }
    // Other sub-IDs and a device ID other than 7F do nothing.
    sysex(m, dt1(0x400004, {40}));
    sysex(m, {0x7E, 0x7F, 0x09, 0x03, 0xF7});
    sysex(m, {0x7E, 0x10, 0x09, 0x01, 0xF7});
    EXPECT_EQ(m.masterVolumeGet(0), 40);
}

TEST_F(Product, UniversalRealtimeDeviceControl)
{
    // The value is the second data byte, 0x64 = 100; the low byte before it has no effect on these
    // 7-bit settings.
    sysex(m, {0x7F, 0x7F, 0x04, 0x01, 0x00, 0x64, 0xF7});
    EXPECT_EQ(m.masterVolumeGet(0), 100);
    EXPECT_EQ(part().masterVolumeGet(), 100);
    // 0x10 is the module's own GS device ID, yet here only 0x7F is accepted.
    sysex(m, {0x7F, 0x10, 0x04, 0x01, 0x00, 0x20, 0xF7});
    EXPECT_EQ(m.masterVolumeGet(0), 100);
    sysex(m, {0x7F, 0x7F, 0x04, 0x02, 0x7F, 0x10, 0xF7});
    EXPECT_EQ(m.masterPanpotGet(0), 0x10);
    sysex(m, {0x7F, 0x7F, 0x04, 0x04, 0x00, 0x46, 0xF7});
    EXPECT_EQ(m.masterKeyShiftGet(0), 0x46);
    sysex(m, {0x7F, 0x7F, 0x04, 0x03, 0x00, 0x10, 0xF7}); // fine tuning: ignored
    EXPECT_EQ(m.masterTuneGet(0), 0);
}

TEST_F(Product, ChannelDispatchAndReceiveSwitches)
{
    channel(m, 0x90, {60, 100});
    channel(m, 0xE0, {0x00, 0x40});
    channel(m, 0xC0, {12});
    channel(m, 0xA0, {60, 10}); // key pressure and channel pressure reach no part
    channel(m, 0xD0, {10});
    channel(m, 0x91, {60, 100}); // another channel
    EXPECT_EQ(spy->notes, 1);
    EXPECT_EQ(spy->bends, 1);
    EXPECT_EQ(spy->programs, 1);
    EXPECT_EQ(spy->controls, 0);
    EXPECT_EQ(part().programChangeGet(), 12);

    sysex(m, dt1(0x401105, {0})); // program-change receive off
    channel(m, 0xC0, {20});
    // The count stays at 1, so the module holds the message back before it reaches the part's
    // programChangeSet.
    EXPECT_EQ(spy->programs, 1);
    EXPECT_EQ(part().programChangeGet(), 12);

    sysex(m, dt1(0x401102, {3})); // receive channel 3
    channel(m, 0x90, {61, 100});
    channel(m, 0x93, {62, 100});
    EXPECT_EQ(spy->notes, 2);
    EXPECT_EQ(part().heldNoteCount(62), 1);
}

TEST_F(Product, ChannelDataBytesAreMaskedOrDropped)
{
    channel(m, 0x90, {0xFF, 0x90}); // note 127 (masked), velocity 16
    EXPECT_EQ(part().heldNoteCount(127), 1);
    channel(m, 0x80, {0xFF, 0x00});
    EXPECT_EQ(part().heldNoteCount(127), 0);
    channel(m, 0xB0, {0x87, 0xC0}); // controller 7, value 64
    EXPECT_EQ(part().controlChangeGet(7), 64);
    // Both bytes are masked to 127, and 127 * 128 + 127 = 16383.
    channel(m, 0xE0, {0xFF, 0xFF});
    EXPECT_EQ(part().pitchBendGet(), 16383);
    // One byte where two are needed: dropped.
    channel(m, 0x90, {60});
    channel(m, 0xB0, {7});
    // Still the one note from the start of the test: the short message was dropped before it
    // reached the part.
    EXPECT_EQ(spy->notes, 1);
    EXPECT_EQ(part().controlChangeGet(7), 64);
    channel(m, 0xC0, {});
    EXPECT_EQ(spy->programs, 0);
}

TEST_F(Product, FilterHooksShapeMasterAndPartVolume)
{
    struct Halve
    {
        static uint8_t cb(uint8_t, uint8_t, uint8_t v, void* ctx)
        {
            ++*static_cast<int*>(ctx);
            return uint8_t(v / 2);
        }
    };
    int calls = 0;
    mMidCbChangeMasterVolSet(&Halve::cb, &calls);
    mMidCbChangeVolSet(&Halve::cb, &calls);
    sysex(m, dt1(0x400004, {100}));
    cc(m, 0, 7, 80);
    // The hooks are not tied to m and would outlive this test, with a context pointer to the local
    // calls. They are cleared before the checks.
    mMidCbChangeMasterVolSet(nullptr, nullptr);
    mMidCbChangeVolSet(nullptr, nullptr);
    EXPECT_EQ(m.masterVolumeGet(0), 50);
    EXPECT_EQ(part().masterVolumeGet(), 50);
    EXPECT_EQ(part().controlChangeGet(7), 40);
    // One call for each message: handing the master volume on to the part does not run a hook a
    // second time.
    EXPECT_EQ(calls, 2);
    cc(m, 0, 7, 80); // no hook: unchanged
    EXPECT_EQ(part().controlChangeGet(7), 80);
}
