// What MMidModuleGs::effectOf says a message does, checked against what
// the module's parts do with it: a message said to do nothing changes
// nothing, and one said to set a key changes nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "synth/engine/midi/MMidEffect.h"
#include "synth/engine/midi/MMidModuleGs.h"
#include "synth/engine/midi/MMidPartGs.h"

namespace
{

// Everything a part's getters tell, in one list, and the names of what
// each entry is.
struct Snapshot
{
    // The two lists run in parallel: entry i of one belongs to entry i of the other, which holds
    // as long as both grow only through add().
    std::vector<int> values;
    std::vector<std::string> names;
    void add(const std::string& name, int v)
    {
        names.push_back(name);
        values.push_back(v);
    }
};

// The entries are added in a fixed order, so two snapshots can be compared position by position. A
// setting not read here can change without these tests noticing, and the names used here are the
// ones mayChange() matches, so the two must be edited together.
Snapshot snapshot(const MMidModuleGs& m)
{
    Snapshot s;
    const MMidPartGs* p = m.partGsGet(0, 0);
    for (int n = 0; n < 128; ++n)
        s.add("cc" + std::to_string(n), p->controlChangeGet(uint8_t(n)));
    for (int k = 0; k < 128; ++k)
        s.add("held" + std::to_string(k), p->heldNoteCount(uint8_t(k)));
    s.add("program", p->programChangeGet());
    s.add("bend", p->pitchBendGet());
    s.add("mode", p->modeGet());
    s.add("rpn", p->rpnGet());
    s.add("nrpn", p->nrpnGet());
    s.add("bendRange", p->pitchBendSensitivityGet());
    s.add("fine", p->masterFineTuneGet());
    s.add("coarse", p->masterCoarseTuneGet());
    s.add("masterVolume", p->masterVolumeGet());
    s.add("masterPan", p->masterPanpotGet());
    s.add("masterTune", p->masterTuneGet());
    s.add("masterKey", p->masterKeyShiftGet());
    s.add("rhythm", p->rhythmGet());
    s.add("rxPort", p->rxPortGet());
    s.add("rxChannel", p->rxChannelGet());
    s.add("rxProgram", p->rxProgramGet());
    s.add("rxControl", p->rxControlGet());
    s.add("rxNote", p->rxNoteMsgGet());
    s.add("rxNrpn", p->rxNrpnGet());
    s.add("rxVolume", p->rxVolumeGet());
    s.add("rxPan", p->rxPanpotGet());
    s.add("rxExpression", p->rxExpressionGet());
    s.add("rxHold", p->rxHold1Get());
    s.add("rxBank", p->rxBankSelectGet());
    s.add("rxBankLsb", p->rxBankSelectLsbGet());
    s.add("assign", p->assignModeGet());
    s.add("keyShift", p->pitchKeyShiftGet());
    s.add("fineOffset", p->pitchOffsetFineGet());
    s.add("senseDepth", p->velocitySenseDepthGet());
    s.add("senseOffset", p->velocitySenseOffsetGet());
    s.add("keyLow", p->keyboardRangeLowGet());
    s.add("keyHigh", p->keyboardRangeHighGet());
    s.add("cc1Number", p->cc1ControllerNumberGet());
    s.add("cc2Number", p->cc2ControllerNumberGet());
    s.add("toneMap", p->toneMap0NumberGet());
    s.add("eq", p->eqGet());
    // The master settings are read from the module as well as from the part, because one message
    // may move both; mayChange() accepts them in pairs.
    s.add("moduleVolume", m.masterVolumeGet(0));
    s.add("modulePan", m.masterPanpotGet(0));
    s.add("moduleKey", m.masterKeyShiftGet(0));
    s.add("moduleTune", m.masterTuneGet(0));
    return s;
}

// A module in a busy state: notes held, controllers away from their
// defaults, an RPN selected, the pedal at `pedal`.
struct Busy
{
    // The EXPECT only records a failed initialize() and carries on, since the ASSERT macros of
    // googletest return from the function and cannot be used in a constructor.
    explicit Busy(uint8_t pedal) : m(1, 1, 2)
    {
        EXPECT_EQ(m.initialize(), 0);
        auto cc = [&](uint8_t n, uint8_t v)
        {
            const uint8_t b[2] = {n, v};
            MMidEvent e{0, 0xB0, 2, b};
            m.channelMessageSet(&e);
        };
        // Key 60 is also the one the dump test looks at to see whether a moved part has let go of
        // its notes.
        for (uint8_t key : {40, 60, 61})
        {
            const uint8_t b[2] = {key, 100};
            MMidEvent e{0, 0x90, 2, b};
            m.channelMessageSet(&e);
        }
        // The steps reach 64 and 99, which are skipped: the pedal is set below, and 99 would
        // select an NRPN. The loop ends before 120, where the channel mode messages begin, some of
        // which would end the notes just struck.
        for (uint8_t n = 1; n < 120; n += 7)
            if (n != 6 && n != 38 && n != 64 && (n < 96 || n > 101))
                cc(n, 33);
        // Selecting RPN 0, the pitch bend range, gives later data entry messages a target, so that
        // their effect is visible in the snapshot.
        cc(101, 0);
        cc(100, 0);
        cc(64, pedal);
    }
    MMidModuleGs m;
};

// The names of what changed between two snapshots.
std::vector<std::string> changed(const Snapshot& a, const Snapshot& b)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i] != b.values[i])
            out.push_back(a.names[i]);
    return out;
}

// What a key may change, by the entries' names.
bool mayChange(const MMidEffect& fx, const std::string& name)
{
    auto cc = [&](unsigned n) { return name == "cc" + std::to_string(n); };
    // rfind with position 0 can match only at the start, so this is a prefix test.
    const bool held = name.rfind("held", 0) == 0;
    switch (fx.kind)
    {
    case MMidEffect::kValue:
        if (fx.key == MMidEffect::kMasterVolume)
            return name == "masterVolume" || name == "moduleVolume";
        if (fx.key == MMidEffect::kMasterPan)
            return name == "masterPan" || name == "modulePan";
        if (fx.key == MMidEffect::kMasterKeyShift)
            return name == "masterKey" || name == "moduleKey";
        if (fx.key == MMidEffect::kMasterTune)
            return name == "masterTune" || name == "moduleTune";
        if (fx.key == MMidEffect::channelKey(0, MMidEffect::kMode))
            return name == "mode" || cc(126);
        if (fx.key == MMidEffect::channelKey(0, MMidEffect::kBend))
            return name == "bend";
        // Keys below 128 are controller numbers of channel 0 as they stand. A selector such as 100
        // may also change the rpn and nrpn entries and the other three selectors, because choosing
        // one parameter affects which one is current.
        if (fx.key < 128)
            // Selectors choose what data entry sets.
            return cc(fx.key) || ((fx.key >= 98 && fx.key <= 101) && (name == "rpn" || name == "nrpn" ||
                                                                     cc(98) || cc(99) || cc(100) || cc(101)));
        // The name is not looked at for a GS key, so any change passes here.
        return MMidEffect::isGsKey(fx.key); // checked apart
    case MMidEffect::kProgram:
        return name == "program";
    case MMidEffect::kPedalDown:
    case MMidEffect::kPedalUp:
        return cc(64);
    case MMidEffect::kResetControllers:
        // Volume, pan and the rest are left out on purpose of the check: if a controller reset
        // moved controller 7 or 10, the test would fail.
        return name == "bend" || cc(1) || cc(11) || cc(64) || cc(66) || cc(67);
    case MMidEffect::kNoteOn:
    case MMidEffect::kNoteOff:
        return name == "held" + std::to_string(fx.key);
    case MMidEffect::kNotesOff:
    case MMidEffect::kSoundOff:
        return held;
    case MMidEffect::kData:
        // The prefix test has to come first, because std::stoi throws on text that does not begin
        // with a number. The names cc1Number and cc2Number pass it too, but parse as 1 and 2 and
        // so fall outside 71 to 78.
        return cc(6) || cc(38) || name == "bendRange" || name == "fine" || name == "coarse" ||
               (name.rfind("cc", 0) == 0 && std::stoi(name.substr(2)) >= 71 && std::stoi(name.substr(2)) <= 78);
    default:
        // Kinds without a case of their own, resets and part moves among them, are not limited
        // here. kVoid also ends up here, so callers have to rule it out themselves.
        return true;
    }
}

TEST(MidiEffect, EveryChannelMessageChangesOnlyWhatItsEffectNames)
{
    // Both pedal positions are tried because a held pedal can change what a note off does. The
    // values include 63 and 64, the two sides of the usual switch threshold.
    for (uint8_t pedal : {0, 127})
        for (uint8_t status : {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0})
            for (int a = 0; a < 128; ++a)
                for (uint8_t v : {0, 1, 5, 16, 17, 63, 64, 100, 127})
                {
                    // A new module for each of the 16128 messages keeps one message's changes from
                    // leaking into the next comparison.
                    Busy busy(pedal);
                    const uint8_t b[2] = {uint8_t(a), v};
                    // Program change and channel pressure carry one data byte, so the length
                    // leaves v out although the array still holds it.
                    MMidEvent e{0, status, status == 0xC0 || status == 0xD0 ? 1u : 2u, b};
                    // The effect is asked for before the message is applied, so the answer
                    // concerns the state the message will meet.
                    const MMidEffect fx = busy.m.effectOf(e);
                    const Snapshot before = snapshot(busy.m);
                    busy.m.channelMessageSet(&e);
                    for (const std::string& name : changed(before, snapshot(busy.m)))
                    {
                        // kVoid is tested first, since mayChange() would let every change through
                        // for it.
                        EXPECT_TRUE(fx.kind != MMidEffect::kVoid && mayChange(fx, name))
                            << std::hex << int(status) << " " << std::dec << a << " " << int(v) << " changed "
                            << name << " (effect kind " << int(fx.kind) << ", key " << fx.key << ")";
                    }
                    // One wrong message is enough to diagnose; going on could bury it under
                    // thousands of similar failures.
                    if (HasFailure())
                        return;
                }
}

// The dump starts after the 0xF0 status, which travels in the event instead. The checksum covers
// address and data, from index 4 on, and brings their sum to a multiple of 128: for address
// 0x40007F with data 0 the sum is 191, so the byte is 65. With goodSum false its lowest bit is
// flipped, giving 64.
std::vector<uint8_t> dataSet(uint8_t device, uint32_t address, std::vector<uint8_t> data, bool goodSum = true)
{
    std::vector<uint8_t> d{0x41, device, 0x42, 0x12, uint8_t(address >> 16), uint8_t(address >> 8),
                           uint8_t(address)};
    d.insert(d.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (size_t i = 4; i < d.size(); ++i)
        sum += d[i];
    d.push_back(uint8_t(((0u - sum) & 0x7F) ^ (goodSum ? 0 : 1)));
    d.push_back(0xF7);
    return d;
}

// Every GS address of the part's blocks and the common block, and the
// universal messages: one said to do nothing changes nothing; the
// settings said to move the part end what it holds when they change it.
TEST(MidiEffect, DumpsSaidToDoNothingChangeNothing)
{
    std::vector<std::vector<uint8_t>> dumps;
    // The sweep makes 6 x 256 x 6 = 9216 dumps. Offsets above 127 put a last address byte outside
    // the seven-bit range, so such addresses are covered as well.
    for (uint32_t block : {0x401100u, 0x401000u, 0x402100u, 0x404100u, 0x501100u, 0x400000u})
        for (uint32_t n = 0; n < 256; ++n)
            for (uint8_t v : {0, 1, 2, 3, 64, 127})
                dumps.push_back(dataSet(0x10, block + n, {v, 1, 2, 3}));
    // These go beyond the sweep: another device number, a broken checksum, a data set with no
    // data, and universal messages along with one of another kind.
    dumps.push_back(dataSet(0x11, 0x40007F, {0}));
    dumps.push_back(dataSet(0x10, 0x40007F, {0}, false));
    dumps.push_back(dataSet(0x10, 0x401019, {}));
    dumps.push_back({0x7E, 0x7F, 0x09, 0x01, 0xF7});
    dumps.push_back({0x7E, 0x7F, 0x09, 0x03, 0xF7});
    dumps.push_back({0x7F, 0x7F, 0x04, 0x01, 0x00, 0x20, 0xF7});
    dumps.push_back({0x7F, 0x7F, 0x04, 0x03, 0x00, 0x20, 0xF7});
    dumps.push_back({0x7D, 0x01, 0xF7});
    size_t voids = 0, moves = 0;
    for (const auto& d : dumps)
    {
        Busy busy(0);
        MMidEvent e{0, 0xF0, uint32_t(d.size()), d.data()};
        const MMidEffect fx = busy.m.effectOf(e);
        const Snapshot before = snapshot(busy.m);
        busy.m.systemExclusiveMessageSet(&e);
        const std::vector<std::string> c = changed(before, snapshot(busy.m));
        std::string what;
        for (uint8_t b : d)
            what += std::to_string(b) + " ";
        if (fx.kind == MMidEffect::kVoid)
        {
            ++voids;
            // The streamed text is evaluated only when the check fails, that is when c has an
            // entry, so c.front() is never called on an empty list.
            EXPECT_TRUE(c.empty()) << what << " said to do nothing changed " << c.front();
        }
        // A move that sets the value already in place changes nothing and need not end the notes,
        // so only dumps that changed something are checked.
        if (fx.kind == MMidEffect::kMoves && !c.empty())
        {
            ++moves;
            EXPECT_EQ(busy.m.partGsGet(0, 0)->heldNoteCount(60), 0) << what << " moved the part, the note held";
        }
        if (HasFailure())
            return;
    }
    // Without these counts the test would pass even if effectOf() never reported either kind and
    // the checks above never ran.
    EXPECT_GT(voids, 0u);
    EXPECT_GT(moves, 0u);
}

} // namespace

namespace
{

// A reset sets exactly the controllers the effect says it does: the ones it
// claims are back at their first values, the others keep theirs.
TEST(MidiEffect, AResetSetsTheControllersItIsSaidToSet)
{
    const std::vector<std::vector<uint8_t>> resets{dataSet(0x10, 0x40007F, {0}), {0x7E, 0x7F, 0x09, 0x01, 0xF7},
                                                   {0x7E, 0x7F, 0x09, 0x02, 0xF7}};
    // This module receives no messages and supplies the first values, so the test needs no list of
    // defaults.
    MMidModuleGs fresh(1, 1, 2);
    ASSERT_EQ(fresh.initialize(), 0);
    for (const auto& d : resets)
    {
        MMidModuleGs m(1, 1, 2);
        ASSERT_EQ(m.initialize(), 0);
        // Every controller below the channel mode messages gets 77, a value that tells a
        // controller left alone from one set back, provided its first value is not 77 itself.
        for (int n = 0; n < 120; ++n)
        {
            const uint8_t b[2] = {uint8_t(n), 77};
            MMidEvent e{0, 0xB0, 2, b};
            m.channelMessageSet(&e);
        }
        MMidEvent e{0, 0xF0, uint32_t(d.size()), d.data()};
        // If the dump were not classed as a reset, the comparison below would have no meaning, so
        // the test stops here.
        ASSERT_EQ(m.effectOf(e).kind, MMidEffect::kReset);
        m.systemExclusiveMessageSet(&e);
        for (int n = 0; n < 120; ++n)
        {
            const int now = m.partGsGet(0, 0)->controlChangeGet(uint8_t(n));
            // Both directions are checked: a controller wrongly claimed still reads 77 and fails
            // the first check, and one reset without being claimed fails the second.
            if (MMidEffect::resetSets(MMidEffect::cc(0, unsigned(n))))
                EXPECT_EQ(now, fresh.partGsGet(0, 0)->controlChangeGet(uint8_t(n))) << "controller " << n;
            else
                EXPECT_EQ(now, 77) << "controller " << n;
        }
    }
}

} // namespace
