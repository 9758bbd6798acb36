// Crowded calls: what qn-0 leaves out when a host gives more events at once
// than its queue holds. qn-0 hands every channel message to its one part,
// whatever its channel, so a crowd is judged by what the events do to that
// part: the same events told a block of 512 (room for 8192) and told 65536
// (room for them all) leave the part in the same state once they have
// played. The state is read from the part itself: the notes it holds and
// the keys its voices still sound, every controller, the program and the
// bank the sound was read from, bend, mode, the master settings and the GS
// part settings.
//
// One thing a crowd cannot know: a message that a later list (given after
// the crowd was judged, before its events play) puts between a value the
// crowd left out and the value that replaced it hears the value in force
// before both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "synth/engine/MSynPartGs.h"
#include "synth/engine/midi/MMidMapGs.h"
#include "synth/plugin/hostEvents.h"
#include "synth/plugin/qn_16.h"
#include "tests/synth/plugin/TestFolders.h"

using platform::vst2::VstEventBlock;
using qn::test::ScopedEnv;
using qn::test::TempFolder;

namespace
{

// A message and where in the call it plays; a dump when `dump` holds bytes
// (F0 .. F7).
struct Midi
{
    VstInt32 delta;
    uint8_t status, data1, data2;
    std::vector<uint8_t> dump = {};
};
using List = std::vector<Midi>;

Midi dumpAt(VstInt32 delta, std::vector<uint8_t> bytes)
{
    return {delta, 0xF0, 0, 0, std::move(bytes)};
}

// A GS parameter of one byte (DT1) at a three-byte address, to `device`.
std::vector<uint8_t> gs(uint32_t address, uint8_t value, uint8_t device = 0x10)
{
    const uint8_t a = uint8_t(address >> 16 & 0x7F), b = uint8_t(address >> 8 & 0x7F),
                  c = uint8_t(address & 0x7F);
    const uint8_t sum = uint8_t((0u - (a + b + c + value)) & 0x7F);
    return {0xF0, 0x41, device, 0x42, 0x12, a, b, c, value, sum, 0xF7};
}
constexpr uint32_t kGsResetAt = 0x40007F, kGsMasterVolume = 0x400004, kRxChannel = 0x401102,
                   kUseForRhythm = 0x401115, kPartVolume = 0x401119, kPartPan = 0x40111C;
const std::vector<uint8_t> kGsReset = gs(kGsResetAt, 0);
const std::vector<uint8_t> kGmOn{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
const std::vector<uint8_t> kGmOff{0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7};
const std::vector<uint8_t> kUnread{0xF0, 0x7D, 0x01, 0x02, 0xF7};
std::vector<uint8_t> masterVolume(uint8_t v)
{
    return {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, v, 0xF7};
}

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

size_t dumpBytes(const List& list)
{
    size_t n = 0;
    for (const Midi& m : list)
        n += m.dump.size();
    return n;
}

void give(VstEventBlock& block, const List& list)
{
    block.clear();
    for (const Midi& m : list)
    {
        if (m.dump.empty())
            block.addMidi(m.delta, m.status, m.data1, m.data2);
        else
            block.addSysex(m.delta, m.dump.data(), m.dump.size());
    }
    ASSERT_EQ(block.dropped(), 0u);
}

// n messages spread over deltas from..to, made by the index.
List spread(long n, VstInt32 from, VstInt32 to, const std::function<Midi(long)>& make)
{
    List l;
    for (long i = 0; i < n; ++i)
    {
        Midi m = make(i);
        m.delta = from + VstInt32(i * (to - from) / n);
        l.push_back(std::move(m));
    }
    return l;
}

List over(long n, VstInt32 from, VstInt32 to, uint8_t status, uint8_t data1, uint8_t data2)
{
    return spread(n, from, to, [=](long) { return Midi{0, status, data1, data2}; });
}

// n messages over deltas 1..511, the first and second in turn.
List alternate(long n, uint8_t s1, uint8_t a1, uint8_t b1, uint8_t s2, uint8_t a2, uint8_t b2)
{
    return spread(n, 1, 511, [=](long i) { return i % 2 ? Midi{0, s2, a2, b2} : Midi{0, s1, a1, b1}; });
}

List operator+(List a, const List& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------------------
// The part's state, field by field (a missing field is 0).

using State = std::map<std::string, int>;

int field(const State& s, const std::string& name)
{
    const auto it = s.find(name);
    return it == s.end() ? 0 : it->second;
}

State stateOf(qn_16& plugin)
{
    qn_16Core& core = *plugin.coreGet();
    const MSynPartGs& part = *core.synPartGet(0, 0);
    const MSynVoices& voices = core;
    State s;
    auto set = [&](const std::string& name, int v)
    {
        if (v != 0)
            s[name] = v;
    };
    for (int k = 0; k < 128; ++k)
        set("notes held, key " + std::to_string(k), part.heldNoteCount(uint8_t(k)));
    // A voice not yet released sounds its key; one the pedal holds is
    // counted apart.
    for (int i = 0; i < voices.numVoicesGet(); ++i)
    {
        const MSynVoice* v = voices.voice(i);
        const std::string key = std::to_string(v->noteGet());
        if (v->stateGet() == MSynVoice::kPlaying || v->stateGet() == MSynVoice::kAssigning)
        {
            ++s["voices sounding, key " + key];
            ++s["voices sounding"];
        }
        else if (v->stateGet() == MSynVoice::kHeld)
        {
            ++s["voices the pedal holds, key " + key];
            ++s["voices the pedal holds"];
        }
    }
    for (int c = 0; c < 128; ++c)
        if (c != 6 && c != 38 && (c < 96 || c > 101))
            set("controller " + std::to_string(c), part.controlChangeGet(uint8_t(c)));
    set("program", part.programChangeGet());
    set("pitch bend", part.pitchBendGet());
    set("mode", part.modeGet());
    set("bend range", part.pitchBendSensitivityGet());
    set("fine tune", part.masterFineTuneGet());
    set("coarse tune", part.masterCoarseTuneGet());
    set("part's master volume", part.masterVolumeGet());
    set("part's master pan", part.masterPanpotGet());
    set("part's master key shift", part.masterKeyShiftGet());
    set("part's master tune", part.masterTuneGet());
    const MMidModule& module = core;
    set("master volume", module.masterVolumeGet(0));
    set("master pan", module.masterPanpotGet(0));
    set("master key shift", module.masterKeyShiftGet(0));
    set("master tune", module.masterTuneGet(0));
    // The preset the part's sound was read from (255: none could be).
    const MSynRegionsWtbl& preset = *core.regionsGet(0, 0);
    set("preset bank MSB", preset.bankMsbGet());
    set("preset bank LSB", preset.bankLsbGet());
    set("preset program", preset.programGet());
    set("preset drum", preset.drumGet());
    set("preset regions", preset.countGet());
    set("rx port", part.rxPortGet());
    set("rx channel", part.rxChannelGet());
    set("use for rhythm", part.rhythmGet());
    set("rx program", part.rxProgramGet());
    set("rx control", part.rxControlGet());
    set("rx note", part.rxNoteMsgGet());
    set("rx NRPN", part.rxNrpnGet());
    set("rx volume", part.rxVolumeGet());
    set("rx pan", part.rxPanpotGet());
    set("rx expression", part.rxExpressionGet());
    set("rx hold", part.rxHold1Get());
    set("rx bank select", part.rxBankSelectGet());
    set("rx bank select LSB", part.rxBankSelectLsbGet());
    set("assign mode", part.assignModeGet());
    set("pitch key shift", part.pitchKeyShiftGet());
    set("pitch offset fine", part.pitchOffsetFineGet());
    set("velocity sense depth", part.velocitySenseDepthGet());
    set("velocity sense offset", part.velocitySenseOffsetGet());
    set("key range low", part.keyboardRangeLowGet());
    set("key range high", part.keyboardRangeHighGet());
    set("cc1 number", part.cc1ControllerNumberGet());
    set("cc2 number", part.cc2ControllerNumberGet());
    set("tone map 0", part.toneMap0NumberGet());
    set("tone map", part.toneMap());
    set("eq", part.eqGet());
    // Not the record's gain, pitch and modulation: a reset of all
    // controllers stores expression, bend and modulation without applying
    // them, so those follow the last setter or note-on, not the values.
    set("voice record mono", part.infoGet().mono);
    set("voice record drum", part.infoGet().drum);
    set("voice record key shift", part.infoGet().keyShift);
    for (int m = 0; m < core.mapsPerPortGet(); ++m)
        if (const MMidMapGs* map = core.mapGet(0, m))
        {
            const std::string n = "drum map " + std::to_string(m) + " ";
            set(n + "program", map->programGet());
            set(n + "bank MSB", map->bankSelMGet());
            set(n + "bank LSB", map->bankSelLGet());
        }
    return s;
}

// The fields in which two states differ.
std::string differences(const State& crowded, const State& uncrowded)
{
    std::ostringstream os;
    std::map<std::string, int> names;
    for (const auto& [name, v] : crowded)
        names[name] = 0;
    for (const auto& [name, v] : uncrowded)
        names[name] = 0;
    for (const auto& [name, unused] : names)
        if (field(crowded, name) != field(uncrowded, name))
            os << "\n  " << name << ": crowded " << field(crowded, name) << ", uncrowded "
               << field(uncrowded, name);
    return os.str();
}

// ---------------------------------------------------------------------------
// Through the plug-in.

// The lists given before a call (one after another), and the call.
struct Call
{
    std::vector<List> lists;
    VstInt32 frames = 512;
};
using Script = std::vector<Call>;

struct Outcome
{
    State state;
    std::vector<float> out;
    uint64_t dropped = 0; // left out or merged
};

// A call of 512 with `before` and an empty one, then the crowd's call: one
// of 512, or two of 256 with the last list given before the second; then
// `after` in a call of its own.
Script around(const List& before, const std::vector<List>& crowd, bool split = false, const List& after = {})
{
    Script s{{{before}, 512}, {{}, 512}};
    if (split)
    {
        s.push_back({{crowd.begin(), crowd.end() - 1}, 256});
        s.push_back({{crowd.back()}, 256});
    }
    else
    {
        s.push_back({crowd, 512});
    }
    s.push_back({{after}, 512});
    return s;
}

// What the uncrowded run must show for a shape to be what it says: a
// field's value within least..most.
struct Fact
{
    std::string field;
    int least, most;
};
Fact is(const std::string& f, int v)
{
    return {f, v, v};
}
Fact atLeast(const std::string& f, int v)
{
    return {f, v, 1 << 30};
}

class CrowdedCall : public ::testing::Test
{
  protected:
    void SetUp() override { platform::MessageSink::SetEchoToStderr(false); }
    void TearDown() override { platform::MessageSink::Drain(); }

    // The script through a plug-in told `told` with the GM sound file,
    // calls of 512 until nothing waits, then `tail` frames more; the part
    // read after.
    Outcome run(VstInt32 told, const Script& script, VstInt32 tail)
    {
        auto p = std::make_unique<qn_16>(&hostCallback);
        p->setSampleRate(44100.0f);
        if (told > 0)
            p->setBlockSize(told);
        p->resume();
        p->suspend();
        EXPECT_TRUE(p->coreGet()->setParameterChunk(16, const_cast<char*>(qn::test::kGmSoundFont)));
        p->resume();
        size_t most = 4, bytes = 64;
        VstInt32 longest = 512;
        for (const Call& c : script)
        {
            longest = std::max(longest, c.frames);
            for (const List& l : c.lists)
            {
                most = std::max(most, l.size());
                bytes = std::max(bytes, dumpBytes(l));
            }
        }
        VstEventBlock block(most, bytes);
        Outcome o;
        std::vector<float> out(size_t(longest), 0.0f);
        auto render = [&](VstInt32 n)
        {
            float* outs[1] = {out.data()};
            p->processReplacing(nullptr, outs, n);
            o.out.insert(o.out.end(), out.begin(), out.begin() + n);
        };
        for (const Call& c : script)
        {
            for (const List& l : c.lists)
            {
                if (l.empty())
                    continue;
                give(block, l);
                p->processEvents(block.events());
            }
            render(c.frames);
        }
        // Every event is due within the host's cycle after it was given.
        for (int k = 0; k < 16 && !p->eventsGet().empty(); ++k)
            render(512);
        EXPECT_TRUE(p->eventsGet().empty()) << p->eventsGet().waiting() << " events never played";
        for (VstInt32 done = 0; done < tail; done += 512)
            render(std::min<VstInt32>(512, tail - done));
        o.dropped = p->eventsGet().droppedGet();
        // A dump the ring of dump bytes refuses is lost however roomy the
        // queue: the scripts keep within it.
        EXPECT_EQ(p->eventsGet().droppedGet(hostEventQueue::kTooLong) +
                      p->eventsGet().droppedGet(hostEventQueue::kDumpsFull),
                  0u)
            << "dumps refused told " << told;
        o.state = stateOf(*p);
        return o;
    }

    // The loudest sample of out[from, to).
    static float loudest(const std::vector<float>& out, size_t from, size_t to)
    {
        float most = 0;
        for (size_t i = from; i < std::min(to, out.size()); ++i)
            most = std::max(most, std::fabs(out[i]));
        return most;
    }

    // Told 512 and told 65536: the second leaves nothing out and shows
    // `facts`; the first is crowded and ends as it does.
    void judge(const Script& script, const std::vector<Fact>& facts, VstInt32 tail = 88200)
    {
        const Outcome uncrowded = run(65536, script, tail);
        const Outcome crowded = run(512, script, tail);
        ASSERT_EQ(uncrowded.dropped, 0u);
        for (const Fact& f : facts)
        {
            const int v = field(uncrowded.state, f.field);
            ASSERT_TRUE(v >= f.least && v <= f.most) << "uncrowded " << f.field << " is " << v;
        }
        EXPECT_GT(crowded.dropped, 0u) << "the call was not crowded";
        EXPECT_TRUE(crowded.state == uncrowded.state) << differences(crowded.state, uncrowded.state);
    }

    static bool haveSoundFont() { return qn::test::haveGmSoundFont(); }

    TempFolder tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.path()};
};

#define NEED_SOUND_FONT()                                                                                    \
    if (!haveSoundFont())                                                                                    \
    GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)"

// What the judging rests on: events that fit end in one state whatever
// block was told, and the state read is what the part was told on every
// channel.
TEST_F(CrowdedCall, TheSameEventsUncrowdedEndInOneState)
{
    NEED_SOUND_FONT();
    const List crowd =
        List{{100, 0x90, 60, 100}, {150, 0xB3, 64, 127},          {200, 0x85, 60, 0}, {250, 0xC2, 19, 0},
             {300, 0x97, 62, 90},  dumpAt(310, gs(kPartPan, 20)), {320, 0xE0, 5, 70}} +
        over(8000, 0, 511, 0xB1, 1, 9);
    const Script script = around({{0, 0x90, 64, 100}}, {crowd});
    const Outcome a = run(65536, script, 44100), c = run(8192, script, 44100);
    ASSERT_EQ(a.dropped + c.dropped, 0u);
    EXPECT_TRUE(a.state == c.state) << differences(c.state, a.state);
    // What the part was told: key 62 struck on channel 8 sounds with the
    // organ chosen on channel 3, whose change cut the voices of keys 60
    // (which the pedal pressed on channel 4 held) and 64 (still held).
    EXPECT_GT(field(a.state, "voices sounding, key 62"), 0);
    EXPECT_EQ(field(a.state, "voices sounding") + field(a.state, "voices the pedal holds"),
              field(a.state, "voices sounding, key 62"));
    EXPECT_EQ(field(a.state, "notes held, key 64"), 1);
    EXPECT_EQ(field(a.state, "notes held, key 60"), 0);
    EXPECT_EQ(field(a.state, "preset program"), 19);
    EXPECT_EQ(field(a.state, "controller 64"), 127);
    EXPECT_EQ(field(a.state, "controller 10"), 20);
    EXPECT_EQ(field(a.state, "pitch bend"), 70 * 128 + 5);
}

// Shapes a crowd must not mishear: each through the plug-in told 512 (room
// for 8192) ends as told 65536.
TEST_F(CrowdedCall, ShapesEndAsTheSameEventsUncrowded)
{
    NEED_SOUND_FONT();
    // An organ: its keys sound for as long as they are held.
    const List strike60{{0, 0xC0, 19, 0}, {1, 0x90, 60, 100}};
    List keys60to67{{0, 0xC0, 19, 0}};
    for (uint8_t k = 60; k < 68; ++k)
        keys60to67.push_back({VstInt32(k - 59), 0x90, k, 100});
    const List modulation = spread(8192, 0, 511, [](long i) { return Midi{0, 0xB0, 1, uint8_t(i % 128)}; });
    // Note-offs of every key on channels 2-16 from 100 to 400.
    List everyKeyOff;
    for (VstInt32 i = 0; i < 9529; ++i)
        everyKeyOff.push_back({100 + i * 300 / 9529, uint8_t(0x81 + i / 128 % 15), uint8_t(i % 128), 0});
    // 4096 strikes of key 61, each ended at once.
    List pairs61;
    for (VstInt32 i = 0; i < 4096; ++i)
    {
        pairs61.push_back({i * 440 / 4096, 0x90, 61, 100});
        pairs61.push_back({i * 440 / 4096, 0x80, 61, 0});
    }
    const List pair60{{450, 0x90, 60, 100}, {460, 0x80, 60, 0}};
    // Runs of note-offs of keys 60-67 over the call, 2048 of each.
    List offRuns;
    for (VstInt32 i = 0; i < 16384; ++i)
        offRuns.push_back({i * 511 / 16384, 0x80, uint8_t(60 + i % 8), 0});
    // Twice over: note-offs of every key and every controller on every
    // channel (no (N)RPN selected), then volume 0.
    List everything;
    for (int twice = 0; twice < 2; ++twice)
        for (uint8_t ch = 0; ch < 16; ++ch)
        {
            for (uint8_t k = 0; k < 128; ++k)
                everything.push_back({0, uint8_t(0x80 | ch), k, 64});
            for (uint8_t c = 0; c < 128; ++c)
            {
                const uint8_t v = c >= 120 || c == 0 || c == 32 ? 0
                                  : c >= 98 && c <= 101         ? 127
                                                                : uint8_t((ch * 5 + c) % 128);
                everything.push_back({0, uint8_t(0xB0 | ch), c, v});
            }
        }
    for (size_t i = 0; i < everything.size(); ++i)
        everything[i].delta = VstInt32(i * 510 / everything.size());
    everything.push_back({511, 0xB0, 7, 0});
    // 1100 GS addresses, eight times over: other devices, other parts'
    // blocks and places of the part's block no setting lives at, and the
    // master volume; then the part's volume, at an address not seen before.
    std::vector<std::vector<uint8_t>> distinct;
    for (uint8_t device = 0; device < 0x20; ++device)
        for (uint32_t a = 0; device != 0x10 && a < 20; ++a)
            distinct.push_back(gs(0x401100 + a, 1, device));
    for (uint32_t block = 0; block < 16; ++block)
        for (uint32_t a = 0; block != 1 && a < 32; ++a)
            distinct.push_back(gs(0x401000 + (block << 8) + a, 1));
    for (uint32_t a = 0x40; distinct.size() < 1099; ++a)
        distinct.push_back(gs(0x401100 + a, 1));
    List addresses;
    for (int pass = 0; pass < 8; ++pass)
    {
        for (const auto& bytes : distinct)
            addresses.push_back(dumpAt(0, bytes));
        addresses.push_back(dumpAt(0, gs(kGsMasterVolume, uint8_t(83 + pass))));
    }
    for (size_t i = 0; i < addresses.size(); ++i)
        addresses[i].delta = VstInt32(i * 500 / addresses.size());
    addresses.push_back(dumpAt(510, gs(kPartVolume, 33)));

    const std::string sounds60 = "voices sounding, key 60";
    struct Row
    {
        const char* what;
        Script script;
        std::vector<Fact> facts; // what the same events show uncrowded
    };
    const Row rows[] = {
        {"bank 0 on channel 2, read by a program on channel 1, then bank 1 on channel 2, amid 8192 values "
         "on channel 3; a key struck after",
         around({{0, 0xB0, 0, 1}},
                {List{{100, 0xB1, 0, 0}, {200, 0xC0, 19, 0}, {300, 0xB1, 0, 1}} +
                 over(8192, 0, 511, 0xB2, 16, 5)},
                false, {{0, 0x90, 60, 100}}),
         {atLeast(sounds60, 1), is("preset program", 19), is("preset bank MSB", 0)}},
        {"a bank select that a program reads, then 8192 of another bank",
         around({{0, 0xB0, 0, 1}},
                {List{{10, 0xB0, 0, 0}, {20, 0xC0, 3, 0}} + over(8192, 30, 500, 0xB0, 0, 9)}),
         {is("preset program", 3), is("preset bank MSB", 0), atLeast("preset regions", 1)}},
        {"an organ key on channel 2; note-offs of every key on channels 2-16, the pedal pressed on channel 1 "
         "among them",
         around({{0, 0xC1, 19, 0}, {10, 0x91, 60, 100}}, {everyKeyOff + List{{200, 0xB0, 64, 127}}}),
         {is(sounds60, 0), is("voices the pedal holds, key 60", 0), is("controller 64", 127)}},
        {"two note-offs before a pedal press, 8192 more of that key and 8192 of another after it",
         around({{0, 0xC0, 19, 0}, {1, 0x90, 60, 100}, {2, 0x90, 60, 100}},
                {List{{0, 0x80, 60, 0}, {50, 0x80, 60, 0}, {200, 0xB0, 64, 127}} +
                 over(8192, 300, 500, 0x80, 60, 0) + over(8192, 300, 500, 0x80, 61, 0)}),
         {is(sounds60, 0), is("voices the pedal holds, key 60", 0), is("notes held, key 60", 0)}},
        {"the receive channel away and back, a key held",
         around(strike60,
                {List{dumpAt(100, gs(kRxChannel, 3)), dumpAt(300, gs(kRxChannel, 0))} + modulation}),
         {is(sounds60, 0), is("notes held, key 60", 0), is("rx channel", 0)}},
        {"use for rhythm and back, a key held",
         around(strike60,
                {List{dumpAt(100, gs(kUseForRhythm, 1)), dumpAt(300, gs(kUseForRhythm, 0))} + modulation}),
         {is(sounds60, 0), is("notes held, key 60", 0), is("use for rhythm", 0)}},
        {"values set between runs of resets of all controllers",
         around({},
                {over(8192, 0, 511, 0xB0, 121, 0) +
                 List{{100, 0xB0, 11, 30}, {200, 0xB0, 121, 0}, {300, 0xB0, 7, 100}, {400, 0xB0, 121, 0}}}),
         {is("controller 11", 127), is("controller 7", 100)}},
        {"mono, then a poly message the part ignores",
         around({}, {List{{100, 0xB0, 126, 0}, {300, 0xB0, 127, 5}} + modulation}),
         {is("mode", MMidPart::Mono)}},
        {"mono, then a mono message the part ignores",
         around({}, {List{{100, 0xB0, 126, 0}, {300, 0xB0, 126, 50}} + modulation}),
         {is("mode", MMidPart::Mono)}},
        {"a held key struck and ended again after 4096 strikes of another",
         around(strike60, {pairs61 + pair60}),
         {atLeast(sounds60, 1), is("notes held, key 60", 1)}},
        {"a held key struck and ended again in a second list after 4096 strikes of another",
         around(strike60, {pairs61, pair60}),
         {atLeast(sounds60, 1), is("notes held, key 60", 1)}},
        // The sound file has no bank 8: a program read from it finds no sound.
        {"two banks amid 8192 modulation values, a program between them in a second list",
         around({}, {List{{100, 0xB0, 0, 8}, {300, 0xB0, 0, 0}} + modulation, {{200, 0xC0, 4, 0}}}),
         {is("preset program", 255), is("preset regions", 0), is("controller 0", 0)}},
        {"runs of note-offs of eight held keys, the pedal pressed amid them by a second list",
         around(keys60to67, {offRuns, {{200, 0xB0, 64, 127}}}),
         {is("voices sounding", 0), is("voices the pedal holds", 0), is("notes held, key 67", 0),
          is("controller 64", 127)}},
        {"runs of note-offs of eight held keys over a split cycle, the pedal pressed before its second call",
         around(keys60to67, {offRuns, {{0, 0xB0, 64, 127}}}, true),
         {is("voices sounding", 0), is("voices the pedal holds", 0), is("notes held, key 67", 0),
          is("controller 64", 127)}},
        {"a held key struck again and both strikes ended, one note-off on another channel, amid modulation "
         "values",
         around(strike60, {List{{100, 0x93, 60, 100}, {200, 0x80, 60, 0}, {300, 0x83, 60, 0}} +
                           over(8190, 0, 511, 0xB0, 1, 7)}),
         {is(sounds60, 0), is("notes held, key 60", 0)}},
        {"the volume on channel 1 and on channel 2 amid modulation values",
         around({}, {List{{100, 0xB0, 7, 0}, {200, 0xB1, 7, 127}} + over(8192, 0, 300, 0xB0, 1, 5)}),
         {is("controller 7", 127)}},
        {"note-offs of every key and every controller on every channel, volume 0 last",
         around(strike60, {everything}),
         {is("controller 7", 0), is(sounds60, 0)}},
        {"1100 GS addresses eight times over, the part's volume last",
         around({}, {addresses}),
         {is("controller 7", 33), is("master volume", 90)}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        judge(row.script, row.facts);
    }
}

// The one thing a crowd cannot know: a program that a later list puts
// between two bank selects, the first of which the crowd left out as
// replaced, hears the bank in force before both.
TEST_F(CrowdedCall, ALaterProgramBetweenTwoBanksTheCrowdLeftOutHearsTheBankBefore)
{
    NEED_SOUND_FONT();
    // Bank 1 at 100, bank 2 at 300 and 8191 strikes no message ends: the
    // bank at 100 is the one value a later one replaces.
    List crowd{{100, 0xB0, 0, 1}, {300, 0xB0, 0, 2}};
    for (VstInt32 i = 0; i < 8191; ++i)
        crowd.push_back({i * 100 / 8191, 0x90, uint8_t(20 + i % 40), 1});
    const Script script = around({}, {crowd, {{200, 0xC0, 4, 0}}});
    const Outcome uncrowded = run(65536, script, 0), crowded = run(512, script, 0);
    ASSERT_EQ(uncrowded.dropped, 0u);
    ASSERT_EQ(field(uncrowded.state, "preset regions"), 0) << "bank 1 has no program 4";
    EXPECT_EQ(field(crowded.state, "preset program"), 4);
    EXPECT_EQ(field(crowded.state, "preset bank MSB"), 0);
    EXPECT_GT(field(crowded.state, "preset regions"), 0);
}

// Random crowds of every kind of message on every channel, from just over
// the room to sixteen times it, as one list, as several for one call or
// over a cycle split in two calls, each judged on the part against the
// same events uncrowded. Lists given after the one that crowds bring only
// messages that read no value.
//
// The part has four voices, and which voice a new note takes must not
// depend on what a crowd left out: a round strikes at most two keys it does
// not end at once, with programs of at most two sounds a key, and either
// presses the pedal or strikes keys it ends at once (each strike given
// just before its note-off), never both; only rounds that press the pedal
// set mono (where a strike cuts the other keys' sound and its note-off
// brings one back). QN_CROWD_SEED sets the seed; a failure names the seed
// and the round.
TEST_F(CrowdedCall, RandomCrowdsEndAsTheSameEventsUncrowded)
{
    NEED_SOUND_FONT();
    const char* seedText = std::getenv("QN_CROWD_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20240611u;
    const long room = long(hostEventQueue(512).capacity());
    const int kRounds = 36;
    for (int round = 0; round < kRounds; ++round)
    {
        std::mt19937 rng(seed * 1000u + unsigned(round));
        auto pick = [&](long n) { return int(rng() % unsigned(n)); };
        auto chance = [&](int inN) { return pick(inN) == 0; };
        auto channel = [&] { return uint8_t(pick(16)); };
        auto value = [&] { return uint8_t(pick(128)); };
        auto velocity = [&] { return uint8_t(1 + pick(127)); };
        // Programs of at most two sounds a key.
        auto program = [&]
        {
            for (;;)
                if (const uint8_t p = value(); p != 13 && p != 48 && p != 49 && p != 52 && p != 60 && p != 88)
                    return p;
        };
        const int shape = round % 3; // one list; several for one call; a split cycle
        const bool pedal = round / 3 % 2 == 1;
        const bool longCall = shape != 2 && round % 4 == 1;
        const VstInt32 reach = longCall ? 3000 : 511;
        // Mostly a little over the room; every fourth round up to sixteen times it.
        const long size = round % 4 == 3 ? room * (2 + pick(15)) : room + 1 + pick(room / 2);
        int strikes = pedal ? 2 : 1; // keys still to strike that are not ended at once
        int dumps = 0;
        const int kDumpBudget = 8000; // the ring of dump bytes told 512 holds some 10900 such dumps
        auto dump = [&](VstInt32 at, std::vector<uint8_t> bytes, uint8_t ch)
        {
            if (++dumps > kDumpBudget)
                return Midi{at, uint8_t(0xD0 | ch), 0, 0};
            return dumpAt(at, std::move(bytes));
        };
        auto later = [&](VstInt32 at) { return at + 1 + VstInt32(pick(std::max<VstInt32>(1, reach - at))); };
        // A message the part does nothing with.
        auto ignored = [&](VstInt32 at) -> Midi
        {
            const uint8_t ch = channel();
            switch (pick(9))
            {
            case 0:
                return {at, uint8_t(0xD0 | ch), value(), 0};
            case 1:
                return {at, uint8_t(0xA0 | ch), value(), value()};
            case 2:
                return {at, uint8_t(0xB0 | ch), 126, uint8_t(17 + pick(111))};
            case 3:
                return {at, uint8_t(0xB0 | ch), 127, uint8_t(1 + pick(127))};
            case 4:
            {
                const uint8_t c[] = {120, 123, 124, 125};
                return {at, uint8_t(0xB0 | ch), c[pick(4)], uint8_t(1 + pick(127))};
            }
            case 5: // another device
                return dump(at, gs(0x401100 + uint32_t(pick(0x30)), value(), uint8_t(0x11 + pick(0x10))), ch);
            case 6: // another part's block
                return dump(at, gs(0x401000 + (uint32_t(2 + pick(14)) << 8) + uint32_t(pick(0x30)), value()),
                            ch);
            case 7:
                return dump(at, kUnread, ch);
            default: // an address of the part's block no setting lives at
                return dump(at, gs(0x401140 + uint32_t(pick(0x30)), value()), ch);
            }
        };
        // A plain value: a controller nothing reads, or bend.
        auto plainValue = [&](VstInt32 at) -> Midi
        {
            const uint8_t c[] = {1, 7, 10, 11, 16, 17, 71, 72, 73, 74, 76, 77, 91, 93};
            if (chance(6))
                return {at, uint8_t(0xE0 | channel()), value(), value()};
            return {at, uint8_t(0xB0 | channel()), c[pick(std::size(c))], value()};
        };
        // A key struck and ended at once, or a note-off when the round
        // presses the pedal.
        auto strikeEnded = [&](VstInt32 at, uint8_t key) -> List
        {
            if (pedal)
                return {{at, uint8_t(0x80 | channel()), key, 0}};
            return {{at, uint8_t(0x90 | channel()), key, velocity()},
                    {at, uint8_t((pick(2) ? 0x80 : 0x90) | channel()), key, 0}};
        };
        // One of every kind, on any channel; settings that go away come
        // with what brings them back.
        auto mixed = [&](VstInt32 at) -> List
        {
            const uint8_t ch = channel();
            const uint8_t key = uint8_t(60 + pick(6));
            switch (pick(26))
            {
            case 0:
            case 1:
                if (strikes == 0)
                    return {{at, uint8_t(0x80 | ch), key, 0}};
                --strikes;
                return {{at, uint8_t(0x90 | ch), key, velocity()}};
            case 2:
                return strikeEnded(at, key);
            case 3:
                return {{at, uint8_t((pick(2) ? 0x80 : 0x90) | ch), key, 0}};
            case 4:
                return {{at, uint8_t(0x80 | ch), uint8_t(90 + pick(10)), 0}};
            case 5:
                return {{at, uint8_t(0xB0 | ch), 64, uint8_t(pick(pedal ? 128 : 64))}};
            case 6:
                return {{at, uint8_t(0xB0 | ch), uint8_t(66 + pick(2)), value()}};
            case 7:
                return {plainValue(at)};
            case 8:
                return {{at, uint8_t(0xB0 | ch), uint8_t(pick(2) ? 0 : 32), uint8_t(pick(3))}};
            case 9:
                return {{at, uint8_t(0xC0 | ch), program(), 0}};
            case 10:
                return {{at, uint8_t(0xB0 | ch), 121, uint8_t(pick(2))}};
            case 11:
            {
                const uint8_t c[] = {120, 123, 124, 125};
                return {{at, uint8_t(0xB0 | ch), c[pick(4)], 0}};
            }
            case 12:
                return {{at, uint8_t(0xB0 | ch), 126, uint8_t(pedal ? pick(17) : 17 + pick(111))}};
            case 13:
                return {{at, uint8_t(0xB0 | ch), 127, 0}};
            case 14:
            {
                const std::vector<uint8_t>* d[] = {&kGsReset, &kGmOn, &kGmOff};
                return {dump(at, *d[pick(3)], ch)};
            }
            case 15:
                return {dump(at, gs(kGsResetAt, 0, 0x11), ch)};
            case 16:
                return {dump(at, gs(kRxChannel, uint8_t(1 + pick(15))), ch),
                        dump(later(at), gs(kRxChannel, 0), ch)};
            case 17:
                return {dump(at, gs(kUseForRhythm, uint8_t(1 + pick(2))), ch),
                        dump(later(at), gs(kUseForRhythm, 0), ch)};
            case 18:
                return {dump(at, gs(kPartVolume, value()), ch)};
            case 19:
                return {dump(at, gs(kPartPan, value()), ch)};
            case 20:
                return {pick(2) ? dump(at, gs(kGsMasterVolume, value()), ch)
                                : dump(at, masterVolume(value()), ch)};
            case 21:
                return {{at, uint8_t(0xB0 | ch), uint8_t(pick(2) ? 122 : 12 + pick(8)), value()}};
            default:
                return {ignored(at)};
            }
        };
        enum Flood
        {
            kIgnored,  // messages the part does nothing with
            kValues,   // plain values, each replaced by later ones
            kBanks,    // bank selects, now and then a program that reads them
            kOffs,     // note-offs of keys struck before and of keys never struck
            kResets,   // resets of all controllers
            kOwnFlood, // strikes of other keys, each ended at once; or when the
                       // round presses the pedal, presses and releases
            kFloodKinds
        };
        auto flood = [&](Flood f, VstInt32 at) -> List
        {
            const uint8_t ch = channel();
            switch (f)
            {
            case kIgnored:
                return {ignored(at)};
            case kValues:
                return {plainValue(at)};
            case kBanks:
                if (chance(64))
                    return {{at, uint8_t(0xC0 | ch), program(), 0}};
                return {{at, uint8_t(0xB0 | ch), uint8_t(pick(3) ? 0 : 32), uint8_t(pick(4))}};
            case kOffs:
                return {{at, uint8_t((pick(2) ? 0x80 : 0x90) | ch),
                         uint8_t(pick(3) ? 90 + pick(10) : 60 + pick(6)), 0}};
            case kResets:
                return {{at, uint8_t(0xB0 | ch), 121, uint8_t(pick(2))}};
            default:
                if (pedal)
                    return {{at, uint8_t(0xB0 | ch), 64, uint8_t(pick(2) ? 64 + pick(64) : pick(64))}};
                return strikeEnded(at, uint8_t(20 + pick(30)));
            }
        };
        // A message that reads no value, for lists after the crowd.
        auto readsNothing = [&](VstInt32 at) -> Midi
        {
            const uint8_t ch = channel();
            switch (pick(8))
            {
            case 0:
                return {at, uint8_t(0xB0 | ch), 121, 0};
            case 1:
                return {at, uint8_t(0xB0 | ch), uint8_t(pick(2) ? 123 : 120), 0};
            case 2:
                return dump(at, pick(3) ? kGsReset : pick(2) ? kGmOn : kGmOff, ch);
            default:
            {
                const uint8_t c[] = {1, 7, 10, 11};
                if (chance(4))
                    return {at, uint8_t(0xE0 | ch), value(), value()};
                return {at, uint8_t(0xB0 | ch), c[pick(4)], value()};
            }
            }
        };

        // Before the crowd: a program, a key held or two, now and then the pedal.
        List before{{0, uint8_t(0xC0 | channel()), uint8_t(pick(2) ? 0 : program()), 0}};
        for (int n = pick(strikes + 1); n > 0; --n, --strikes)
            before.push_back(
                {VstInt32(1 + pick(500)), uint8_t(0x90 | channel()), uint8_t(60 + pick(6)), velocity()});
        if (pedal && chance(2))
            before.push_back({VstInt32(1 + pick(500)), uint8_t(0xB0 | channel()), 64, 127});

        // The crowd, a message or a strike and its note-off at a time, in
        // the host's order.
        std::vector<List> units;
        long count = 0;
        for (int n = 50 + pick(250); n > 0; --n)
        {
            units.push_back(mixed(VstInt32(pick(reach))));
            count += long(units.back().size());
        }
        std::vector<Flood> floods{Flood(pick(kFloodKinds))};
        while (floods.size() < 3 && chance(2))
            floods.push_back(Flood(pick(kFloodKinds)));
        for (; count < size; count += long(units.back().size()))
            units.push_back(flood(floods[size_t(pick(long(floods.size())))], VstInt32(pick(reach))));
        std::shuffle(units.begin(), units.end(), rng);
        if (pick(2)) // as most hosts give them
            std::stable_sort(units.begin(), units.end(),
                             [](const List& a, const List& b) { return a[0].delta < b[0].delta; });
        List crowd;
        for (const List& u : units)
            crowd.insert(crowd.end(), u.begin(), u.end());
        // Lists: the crowd, now and then after a list that fits; then for
        // several lists or a split cycle one to three lists of messages
        // that read no value, the last of a split cycle given before its
        // second call.
        std::vector<List> lists;
        if (shape != 0 && pick(2))
        {
            const long cut = 1 + pick(room - 1);
            lists.emplace_back(crowd.begin(), crowd.begin() + cut);
            lists.emplace_back(crowd.begin() + cut, crowd.end());
        }
        else
        {
            lists.push_back(crowd);
        }
        if (shape != 0)
            for (int k = 0, n = 1 + pick(3); k < n; ++k)
            {
                List l;
                for (int i = 0, m = 1 + pick(40); i < m; ++i)
                    l.push_back(readsNothing(VstInt32(pick(shape == 2 && k + 1 == n ? 256 : reach))));
                lists.push_back(std::move(l));
            }
        Script script{{{before}, 512}, {{}, 512}};
        if (shape == 2)
        {
            script.push_back({{lists.begin(), lists.end() - 1}, 256});
            script.push_back({{lists.back()}, 256});
        }
        else
        {
            script.push_back({lists, longCall ? 4096 : 512});
        }

        std::ostringstream what;
        what << "seed " << seed << " round " << round << " (shape " << shape << (pedal ? ", pedal, " : ", ")
             << crowd.size() << " events, floods";
        for (Flood f : floods)
            what << " " << int(f);
        what << ")";
        SCOPED_TRACE(what.str());
        const Outcome uncrowded = run(65536, script, 44100);
        const Outcome crowded = run(512, script, 44100);
        ASSERT_EQ(uncrowded.dropped, 0u);
        EXPECT_GT(crowded.dropped, 0u);
        EXPECT_TRUE(crowded.state == uncrowded.state) << differences(crowded.state, uncrowded.state);
    }
}

// When only messages that change nothing are left out, the call sounds
// exactly as the messages that count alone.
TEST_F(CrowdedCall, SoundsAsTheMessagesThatCountAlone)
{
    NEED_SOUND_FONT();
    // The note's only note-off listed first, then a run of `n` pedal
    // releases or resets of which only the first does anything.
    auto endflood = [](long n, uint8_t controller)
    {
        const List off{{0, 0x80, 60, 0}};
        return std::make_pair(off + over(n, 1, 510, 0xB0, controller, 0),
                              off + List{{1, 0xB0, controller, 0}});
    };
    struct Row
    {
        const char* what;
        VstInt32 told, crowdFrames;
        bool pedal, ends;
        std::pair<List, List> crowdAndAlone;
    };
    // 8189 note-ons, then modulation values given out of play order and a
    // note-on in the middle of them; a call long enough to reach them all.
    List notes = spread(8189, 0, 0, [](long i) { return Midi{0, 0x90, uint8_t(20 + i % 80), 1}; });
    const List late{{9000, 0xB0, 1, 9},
                    {5000, 0xB0, 1, 5},
                    {6000, 0xB0, 1, 6},
                    {4000, 0xB0, 1, 4},
                    {7000, 0x90, 100, 100}};
    const List lateAlone{{9000, 0xB0, 1, 9}, {7000, 0x90, 100, 100}};
    const Row rows[] = {
        {"a run of pedal releases", 512, 512, false, true, endflood(8192, 64)},
        {"a run of resets", 512, 512, false, true, endflood(8192, 121)},
        {"a run of pedal releases, the pedal held before", 512, 512, true, true, endflood(8192, 64)},
        {"a run of pedal releases, no block told", 0, 512, false, true, endflood(8192, 64)},
        {"16384 pedal releases, told 4096", 4096, 512, false, true, endflood(16384, 64)},
        {"pedal releases at twice the room", 512, 512, true, true, endflood(16384, 64)},
        {"pedal releases at four times the room", 512, 512, true, true, endflood(32768, 64)},
        {"pedal releases at eight times the room", 512, 512, true, true, endflood(65536, 64)},
        {"resets at eight times the room", 512, 512, false, true, endflood(65536, 121)},
        {"values out of order and a note-on among them",
         512,
         10000,
         false,
         false,
         {notes + late, notes + lateAlone}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Note 60 struck in call 2 (the pedal pressed after it), the list
        // before call 5, a second of calls of 512 after it.
        auto script = [&](const List& list)
        {
            Script s;
            for (int k = 0; k < 5 + 44100 / 512; ++k)
                s.push_back({{}, k == 5 ? row.crowdFrames : 512});
            s[2].lists = {row.pedal ? List{{0, 0x90, 60, 100}, {1, 0xB0, 64, 127}}
                                    : List{{0, 0x90, 60, 100}}};
            s[5].lists = {list};
            return s;
        };
        const Outcome alone = run(row.told, script(row.crowdAndAlone.second), 0);
        const Outcome crowded = run(row.told, script(row.crowdAndAlone.first), 0);
        ASSERT_EQ(alone.dropped, 0u);
        EXPECT_GT(crowded.dropped, 0u);
        if (row.ends)
        {
            ASSERT_LT(loudest(alone.out, alone.out.size() - 11025, alone.out.size()), 1e-4f)
                << "the note ends when the messages that count come alone";
        }
        EXPECT_TRUE(crowded.out == alone.out);
    }
}

// Crowds of messages that end sound, and crowded lists that later lists
// for the same call join: told 512 (room for 8192) they end the note and
// leave the part as the same events do told 8192, where nothing is left
// out.
TEST_F(CrowdedCall, EndsTheNoteAsTheSameEventsUncrowded)
{
    NEED_SOUND_FONT();
    const List off60{{0, 0x80, 60, 0}};
    const List banks = over(8192, 0, 499, 0xB0, 0, 0);
    // A list that crowds the queue alone: a message that ends sound at 100
    // and again at 300..304, amid bank selects at 0.
    auto repeats = [&](uint8_t controller)
    {
        List l{{100, 0xB0, controller, 0}};
        for (VstInt32 d = 300; d <= 304; ++d)
            l.push_back({d, 0xB0, controller, 0});
        return l + over(8188, 0, 0, 0xB0, 0, 0);
    };
    struct Row
    {
        const char* what;
        bool struck;             // note 60 struck in call 2
        std::vector<List> lists; // before call 5
        bool split = false;      // call 5 in halves, the last list before the second
        bool probe = false;      // note 67 struck a second after call 5 must be silent
        bool pedal = false;      // the pedal pressed after the strike in call 2
    };
    const Row rows[] = {
        {"8192 note-offs of a key never struck after the one that counts",
         true,
         {off60 + over(8192, 1, 511, 0x80, 61, 0)}},
        {"8192 resets of all controllers, values 0 and 1 in turn, after the note-off",
         true,
         {off60 + alternate(8192, 0xB0, 121, 0, 0xB0, 121, 1)}},
        {"8192 strikes of another key, each ended, after the note-off",
         true,
         {off60 + alternate(16384, 0x90, 61, 1, 0x80, 61, 1)}},
        {"8192 pedal presses and releases after the note-off",
         true,
         {off60 + alternate(16384, 0xB0, 64, 127, 0xB0, 64, 0)}},
        {"a GS reset after 8192 bank selects", true, {List{dumpAt(500, kGsReset)} + banks}},
        {"a GM system on after 8192 bank selects", true, {List{dumpAt(500, kGmOn)} + banks}},
        {"volume 0 listed first, 8192 bank selects, the note-off last",
         true,
         {List{{500, 0xB0, 7, 0}} + banks + List{{510, 0x80, 60, 0}}},
         false,
         true},
        // A flood of ending messages past what is kept for ever: the ones
        // that count come before a pedal press that stands, the flood of
        // their kind after it.
        {"the note-off before a pedal press, 8192 note-offs of that key and 8192 of another after",
         true,
         {off60 + List{{200, 0xB0, 64, 127}} + over(8192, 300, 500, 0x80, 60, 0) +
          over(8192, 300, 500, 0x80, 61, 0)}},
        {"the pedal held, a reset of all controllers before the note-off, 8192 resets and 8192 note-offs "
         "after",
         true,
         {List{{10, 0xB0, 121, 0}, {20, 0x80, 60, 0}} + over(8192, 300, 500, 0xB0, 121, 0) +
          over(8192, 300, 500, 0x80, 61, 0)},
         false,
         false,
         true},
        {"all notes off repeated in a crowded list, the note struck by a later one",
         false,
         {repeats(123), {{200, 0x90, 60, 100}}}},
        {"pedal releases repeated in a crowded list, the pedal pressed by a later one",
         false,
         {repeats(64), {{150, 0x90, 60, 100}, {200, 0xB0, 64, 127}, {250, 0x80, 60, 0}}}},
        {"all notes off repeated in a crowded list, the note struck before the second half of the cycle",
         false,
         {repeats(123), {{0, 0x90, 60, 100}}},
         true},
    };
    const int probeCall = 5 + 44100 / 512, calls = 5 + 2 * (44100 / 512);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Script script;
        for (int k = 0; k < calls; ++k)
            script.push_back({{}, 512});
        if (row.struck)
            script[2].lists = {row.pedal ? List{{0, 0x90, 60, 100}, {1, 0xB0, 64, 127}}
                                         : List{{0, 0x90, 60, 100}}};
        if (row.probe)
        {
            script[size_t(probeCall)].lists = {{{0, 0x90, 67, 100}}};
            script[size_t(probeCall + 20)].lists = {{{0, 0x80, 67, 0}}};
        }
        if (row.split)
        {
            // Call 5 in halves: the last list comes before the second.
            script[5] = {{row.lists.begin(), row.lists.end() - 1}, 256};
            script.insert(script.begin() + 6, Call{{row.lists.back()}, 256});
        }
        else
        {
            script[5].lists = row.lists;
        }
        const Outcome uncrowded = run(8192, script, 0);
        const Outcome crowded = run(512, script, 0);
        const size_t end = uncrowded.out.size(), probe = size_t(probeCall) * 512;
        ASSERT_EQ(uncrowded.dropped, 0u);
        ASSERT_LT(loudest(uncrowded.out, end - 11025, end), 1e-4f) << "uncrowded the note ends";
        EXPECT_LT(loudest(crowded.out, end - 11025, end), 1e-4f) << "crowded the note sounds on";
        if (row.probe)
        {
            ASSERT_LT(loudest(uncrowded.out, probe + 500, probe + 5000), 1e-4f)
                << "uncrowded volume 0 stands";
            EXPECT_LT(loudest(crowded.out, probe + 500, probe + 5000), 1e-4f)
                << "crowded the old volume stands";
        }
        EXPECT_TRUE(crowded.state == uncrowded.state) << differences(crowded.state, uncrowded.state);
    }
}

// ---------------------------------------------------------------------------
// The queue alone.

// `list` through a queue told `window` after a call of 256, then calls of
// `frames` until nothing waits: the data2 of each event played and where,
// from the crowd's call.
std::vector<std::pair<int64_t, int>> playOut(int window, const List& list, int frames)
{
    hostEventQueue q(window);
    VstEventBlock block(list.size() + 1);
    q.advance(256);
    give(block, list);
    q.take(VstEventList(block.events()), int(block.size()));
    std::vector<std::pair<int64_t, int>> played;
    while (!q.empty())
    {
        q.callStarts(frames);
        for (; q.due(q.now() + frames); q.pop())
            played.emplace_back(q.front().time - 256, q.front().bytes[2]);
        q.advance(frames);
    }
    return played;
}

// Events past the window told play in one order whatever the length of
// the call they come before: by their own sample, events of one sample in
// the order the host gave them. A call no longer than the window plays
// them at its last sample in that order.
TEST(HostEventQueueCrowd, EventsPastTheWindowPlayInOneOrderWhateverTheCallsLength)
{
    const List list{{900, 0xB0, 7, 1}, {600, 0xB0, 7, 2},    {-5, 0xB0, 7, 3},  {600, 0xB0, 7, 4},
                    {511, 0xB0, 7, 5}, {100000, 0xB0, 7, 6}, {700, 0xB0, 7, 7}, {510, 0xB0, 7, 8}};
    const std::vector<int> inOrder{3, 8, 5, 2, 4, 7, 1, 6};
    for (int frames : {512, 64, 700, 4096, 200000})
    {
        const auto played = playOut(512, list, frames);
        std::vector<int> values;
        for (const auto& [time, v] : played)
            values.push_back(v);
        EXPECT_EQ(values, inOrder) << frames;
        // Where each plays: its own sample, held to the longer of the
        // window and the call.
        const int64_t last = std::max(frames, 512) - 1;
        for (const auto& [time, v] : played)
        {
            const auto given =
                std::find_if(list.begin(), list.end(), [&](const Midi& m) { return m.data2 == v; });
            EXPECT_EQ(time, std::min<int64_t>(std::max(given->delta, 0), last)) << frames << " " << v;
        }
    }
}

// A call the engine could not play leaves its events waiting before the
// clock; a crowd of note-ons that comes next still keeps the earliest of
// them and plays the ones left before the clock first.
TEST(HostEventQueueCrowd, ACrowdAfterACallLeftUnplayedKeepsTheEarliest)
{
    hostEventQueue q(512);
    VstEventBlock block(40000);
    List early;
    for (int i = 0; i < 100; ++i)
        early.push_back({i, 0x90, uint8_t(i), 100});
    give(block, early);
    q.take(VstEventList(block.events()), int(block.size()));
    q.advance(512); // nothing played
    List crowd;
    for (long i = 0; i < 3 * long(q.capacity()); ++i)
        crowd.push_back({VstInt32(i % 511), 0x90, uint8_t(i % 128), 100});
    give(block, crowd);
    q.take(VstEventList(block.events()), int(block.size()));
    ASSERT_EQ(q.waiting(), q.capacity());
    EXPECT_EQ(q.droppedGet(), crowd.size() + early.size() - q.capacity());
    for (int i = 0; i < 100; q.pop(), ++i)
    {
        ASSERT_TRUE(q.due(q.now()));
        EXPECT_EQ(q.front().time, i);
        EXPECT_EQ(q.front().bytes[1], i);
    }
}

} // namespace
