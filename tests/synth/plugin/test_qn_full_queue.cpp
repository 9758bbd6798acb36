// A full queue: when a host gives more events at once than qn-0's queue
// holds, the plug-in renders ahead to the earliest waiting event and plays
// the events due there, or to the event in hand when it comes before them
// all, so nothing is left out. The same events told a block of 512 (room
// for 8192) and told 65536 with room for them all sound the same, within
// what the engine's block size changes anyway, and leave the part in the
// same state. The state is read from the part itself: the notes
// it holds, its voices (key, pitch, envelope, where they read), every
// controller, the program and the bank the sound was read from, bend, mode,
// the master settings and the GS part settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "synth/engine/MSynPartGs.h"
#include "synth/engine/effects/MEftTrn.h"
#include "synth/engine/voices/MSynVoiceWtbl.h"
#include "synth/engine/midi/MMidMapGs.h"
#include "synth/plugin/hostEvents.h"
#include "synth/plugin/qn_16.h"
#include "tests/synth/plugin/GmPluginFixture.h"
#include "tests/synth/plugin/TestFolders.h"

using platform::vst2::VstEventBlock;
using qn::test::largestDifference;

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

size_t dumpBytes(const List& list)
{
    size_t n = 0;
    for (const Midi& m : list)
        n += m.dump.size();
    return n;
}

// The room the dumps of a list take in the ring of dump bytes: each its
// length rounded up to 8, and 8 bytes more.
size_t ringBytes(const List& list)
{
    size_t n = 0;
    for (const Midi& m : list)
        n += m.dump.empty() ? 0 : (m.dump.size() + 7) / 8 * 8 + 8;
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
    // counted apart. Each voice that plays tells its pitch, its envelope's
    // level and where it reads.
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
        const auto* w = dynamic_cast<const MSynVoiceWtbl*>(v);
        if (!w || !v->isActive())
            continue;
        const std::string n = "voice " + std::to_string(i) + " ";
        set(n + "state", v->stateGet());
        set(n + "key", v->noteGet());
        set(n + "key pitch", w->keyPitchGet());
        set(n + "part pitch", w->partPitchGet());
        set(n + "read frame", int(w->readFrameGet()));
        if (const MEftTrnEgVol* env = w->volEnvGet())
            set(n + "envelope level", env->currentLevelGet());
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
    // The lists come while the editor's claim holds the engine on another
    // thread (as while it applies a change), and lets it go a moment later.
    bool engineHeld = false;
};
using Script = std::vector<Call>;

struct Outcome
{
    State state;
    std::vector<float> out;
};

// Room for every crowd here: a queue that never fills.
constexpr size_t kRoomForAll = size_t(1) << 18;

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

// A list as most hosts give it: in time order (stable, so events of one
// sample keep the order they were written in).
List inOrder(List l)
{
    std::stable_sort(l.begin(), l.end(), [](const Midi& a, const Midi& b) { return a.delta < b.delta; });
    return l;
}

// What the run told 65536 must show for a shape to be what it says: a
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

// What the engine's block size changes in the sound anyway.
constexpr float kBlockSizeDifference = 1e-5f;

class FullQueue : public qn::test::GmPluginTest
{
  protected:
    // The script through a plug-in told `told` with the GM sound file and
    // room for `room` events, calls of 512 until nothing waits, then `tail`
    // frames more; the part read after.
    Outcome run(VstInt32 told, const Script& script, VstInt32 tail, size_t room = hostEventQueue::kRoom)
    {
        auto p = qn::test::gmPlugin(told, room);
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
            std::thread holder;
            std::atomic<bool> held{false}, took{false};
            if (c.engineHeld)
            {
                holder = std::thread(
                    [&]
                    {
                        took = p->coreGet()->guiEnter();
                        held = true;
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        if (took)
                            p->coreGet()->guiLeave();
                    });
                while (!held)
                    std::this_thread::yield();
                EXPECT_TRUE(took) << "the engine was not free to hold";
            }
            for (const List& l : c.lists)
            {
                if (l.empty())
                    continue;
                give(block, l);
                p->processEvents(block.events());
            }
            if (holder.joinable())
                holder.join();
            render(c.frames);
        }
        // Every event is due within the host's cycle after it was given.
        for (int k = 0; k < 16 && !p->eventsGet().empty(); ++k)
            render(512);
        EXPECT_TRUE(p->eventsGet().empty()) << p->eventsGet().waiting() << " events never played";
        for (VstInt32 done = 0; done < tail; done += 512)
            render(std::min<VstInt32>(512, tail - done));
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

    // Told 512 and told 65536, with a tail of two seconds: the second shows
    // `facts`, the first overfills its queue and sounds and ends as the
    // second does. Every list is given in time order.
    void judge(Script script, const std::vector<Fact>& facts)
    {
        bool crowded = false;
        for (Call& c : script)
        {
            size_t given = 0, bytes = 0;
            for (List& l : c.lists)
            {
                l = inOrder(std::move(l));
                given += l.size();
                bytes += ringBytes(l);
            }
            crowded = crowded || given > hostEventQueue::kRoom || bytes > hostEventQueue::kDumpRoom;
        }
        const Outcome roomy = run(65536, script, 88200, kRoomForAll);
        const Outcome full = run(512, script, 88200);
        for (const Fact& f : facts)
        {
            const int v = field(roomy.state, f.field);
            ASSERT_TRUE(v >= f.least && v <= f.most) << "told 65536, " << f.field << " is " << v;
        }
        EXPECT_TRUE(crowded) << "no call overfills the queue or its ring of dump bytes";
        EXPECT_LE(largestDifference(full.out, roomy.out), kBlockSizeDifference);
        EXPECT_TRUE(full.state == roomy.state) << differences(full.state, roomy.state);
    }
};

// Shapes that a rule leaving messages out got wrong: each through the
// plug-in told 512 plays as told 65536 with room for them all.
TEST_F(FullQueue, ShapesPlayAsTheSameEventsInABlockThatHoldsThem)
{
    NEED_GM_SOUND_FONT();
    // An organ: its keys sound for as long as they are held.
    const List organ{{0, 0xC0, 19, 0}};
    const List strike60 = organ + List{{1, 0x90, 60, 100}};
    List keys60to67 = organ;
    for (uint8_t k = 60; k < 68; ++k)
        keys60to67.push_back({VstInt32(k - 59), 0x90, k, 100});
    auto filler = [](long n, VstInt32 from, VstInt32 to)
    { return spread(n, from, to, [](long i) { return Midi{0, 0xB0, 1, uint8_t(i % 128)}; }); };
    const List modulation = filler(8192, 0, 511);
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
    // 1100 GS addresses eight times over, then the part's volume.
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
    // 9000 note-ons of key 62, answered in the next call.
    const List ons62 = over(9000, 0, 500, 0x90, 62, 90), offs62 = over(9000, 0, 500, 0x80, 62, 0);
    // 9000 times a mode message and a note-off of a key that holds nothing.
    List modesAndOffs;
    for (VstInt32 i = 0; i < 9000; ++i)
    {
        modesAndOffs.push_back({i * 500 / 9000, 0xB0, uint8_t(i % 2 ? 126 : 127), 0});
        modesAndOffs.push_back({i * 500 / 9000, 0x80, 30, 0});
    }
    const List rpn0 = {{10, 0xB0, 101, 0}, {11, 0xB0, 100, 0}};
    // A queue filled to the brim by one list at sample 400.
    const List brim = over(long(hostEventQueue::kRoom), 400, 400, 0xB0, 11, 90);
    // Unread dumps at sample 400 that fill the ring of dump bytes to its
    // last byte.
    List fullRing;
    auto unread = [](size_t n)
    {
        std::vector<uint8_t> d(n, 0);
        d[0] = 0xF0, d[1] = 0x7D, d[n - 1] = 0xF7;
        return d;
    };
    for (size_t used = 0; used < hostEventQueue::kDumpRoom;)
    {
        const size_t n = std::min<size_t>(4096, hostEventQueue::kDumpRoom - used - 8);
        fullRing.push_back(dumpAt(400, unread(n)));
        used += n + 8;
    }
    // Pedal down, keys 60-63 struck and released (the pedal holds them),
    // key 64 held.
    List pedalHeld = organ + List{{1, 0xB0, 64, 127}};
    for (uint8_t k = 60; k < 65; ++k)
        pedalHeld.push_back({VstInt32(k - 58), 0x90, k, 100});
    for (uint8_t k = 60; k < 64; ++k)
        pedalHeld.push_back({VstInt32(k - 50), 0x80, k, 0});
    Script heldCrowd =
        around(pedalHeld, {over(20000, 0, 400, 0x80, 30, 0) +
                           List{{450, 0x80, 64, 0}, dumpAt(460, kGsReset), {470, 0xB0, 7, 0}}});
    heldCrowd[2].engineHeld = true;

    const std::string sounds60 = "voices sounding, key 60";
    struct Row
    {
        const char* what;
        Script script;
        std::vector<Fact> facts; // what the same events show told 65536
    };
    const Row rows[] = {
        // What the part reads that a table of readers did not know.
        {"a strike outside the GS key range, then the note-off of the key held before",
         around(strike60, {List{dumpAt(100, gs(0x40111D, 70)), {200, 0x90, 60, 100},
                                dumpAt(300, gs(0x40111D, 0)), {400, 0x80, 60, 0}} +
                           modulation}),
         {is(sounds60, 0), is("key range low", 0)}},
        {"a velocity-0 note-on outside the GS key range, then the real note-off",
         around(strike60, {List{dumpAt(100, gs(0x40111E, 50)), {200, 0x90, 60, 0},
                                dumpAt(300, gs(0x40111E, 127)), {400, 0x80, 60, 0}} +
                           modulation}),
         {is(sounds60, 0)}},
        {"the receive channel away and back, then a key struck and ended",
         around(strike60, {List{dumpAt(100, gs(kRxChannel, 3)), dumpAt(200, gs(kRxChannel, 0)),
                                {300, 0x90, 60, 100}, {400, 0x80, 60, 0}} +
                           modulation}),
         {is(sounds60, 0), is("rx channel", 0)}},
        {"use for rhythm and back, a key held",
         around(strike60,
                {List{dumpAt(100, gs(kUseForRhythm, 1)), dumpAt(300, gs(kUseForRhythm, 0))} + modulation}),
         {is(sounds60, 0), is("use for rhythm", 0)}},
        {"master key shift +12, a note-on, then 8200 key shifts of 0",
         around(organ, {List{dumpAt(10, gs(0x400005, 0x4C)), {20, 0x90, 60, 100}} +
                        spread(8200, 30, 511, [](long) { return dumpAt(0, gs(0x400005, 0x40)); })}),
         {atLeast(sounds60, 1)}},
        {"attack 127 before a note-on, then 8200 attacks of 64",
         around({}, {List{{10, 0xB0, 73, 127}, {20, 0x90, 60, 100}} + over(8200, 30, 511, 0xB0, 73, 64)}),
         {atLeast(sounds60, 1), is("controller 73", 64)}},
        {"release 127 before a note-off, release 0 after it, 8200 times",
         around(strike60, {List{{10, 0xB0, 72, 127}, {20, 0x80, 60, 0}} + over(8200, 30, 511, 0xB0, 72, 0)}),
         {is(sounds60, 0), is("controller 72", 0)}},
        {"a GS bank LSB read by the program change after it, then 8200 of another",
         around({dumpAt(0, gs(0x404100, 1))},
                {List{dumpAt(10, gs(0x404100, 0)), {20, 0xC0, 4, 0}, {30, 0x90, 60, 100}} +
                 spread(8200, 40, 511, [](long) { return dumpAt(0, gs(0x404100, 1)); })}),
         {is("preset program", 4)}},
        {"a held note bent, a reset of all controllers a call before, then 4096 strikes of another key",
         around({{0, 0xB0, 101, 0}, {1, 0xB0, 100, 0}, {2, 0xB0, 6, 12}, {3, 0xC0, 19, 0},
                 {4, 0x90, 60, 100}, {5, 0xE0, 0, 127}},
                {List{{0, 0xB0, 121, 0}}}, false, pairs61 + pair60),
         {is("notes held, key 60", 1)}},
        {"9000 note-ons of key 62; a pair of key 60 under the pedal; the next call strikes and ends key 60",
         Script{{{organ + List{{1, 0xB0, 64, 127}}}, 512},
                {{ons62 + List{{505, 0x90, 60, 100}, {506, 0x80, 60, 0}}}, 512},
                {{offs62 + List{{507, 0xB0, 64, 0}}}, 512},
                {{List{{10, 0x90, 60, 100}, {20, 0x80, 60, 0}}}, 512}},
         {is(sounds60, 0)}},
        {"a reset of all controllers with a note the pedal holds, then a press and release among 8200 values",
         Script{{{organ + List{{1, 0x90, 60, 100}, {2, 0xB0, 64, 127}, {3, 0x80, 60, 0}}}, 512},
                {{List{{0, 0xB0, 121, 0}}}, 512},
                {{List{{100, 0xB0, 64, 127}, {200, 0xB0, 64, 0}} + filler(8200, 0, 511)}, 512}},
         {is(sounds60, 0), is("voices the pedal holds, key 60", 0)}},
        {"bend range 24, a bend up, then 16384 note-offs of keys never struck",
         around(strike60, {rpn0 + List{{12, 0xB0, 6, 24}, {20, 0xE0, 0, 127}} + over(16384, 30, 511, 0x80, 30, 0)},
                false, {{0, 0x90, 64, 100}}),
         {atLeast(sounds60, 1), is("bend range", 24)}},
        {"9000 mode messages each with a note-off of an unstruck key, then mono",
         around({}, {modesAndOffs + List{{505, 0xB0, 126, 0}}}),
         {is("mode", MMidPart::Mono)}},
        {"9000 GS receive-switch toggles, then volume 0",
         around({}, {spread(9000, 0, 500, [](long i) { return dumpAt(0, gs(0x40110C, uint8_t(i % 2))); }) +
                     List{dumpAt(501, gs(0x40110C, 1)), {505, 0xB0, 7, 0}}}),
         {is("controller 7", 0)}},
        // A later list for the same call holding earlier events.
        {"a queue filled by one list at 400, a second list striking and ending key 60 at 100 and 200",
         around(organ, {brim, List{{100, 0x90, 60, 100}, {200, 0x80, 60, 0}}}),
         {is(sounds60, 0)}},
        {"the ring of dump bytes filled by one list at 400, a second list's master volume 0 at 100",
         around(strike60, {fullRing, List{dumpAt(100, masterVolume(0))}}),
         {is("master volume", 0)}},
        // The editor holds the engine while a crowd comes.
        {"the engine held across 20000 note-offs of a key never struck, a held key's note-off, a GS reset "
         "that ends what the pedal holds, and volume 0",
         heldCrowd,
         {is("voices sounding", 0), is("voices the pedal holds", 0), is("controller 7", 0)}},
        // Shapes of earlier crowd rules.
        {"bank 0 on channel 2, read by a program on channel 1, then bank 1 on channel 2, amid 8192 values "
         "on channel 3; a key struck after",
         around({{0, 0xB0, 0, 1}},
                {List{{100, 0xB1, 0, 0}, {200, 0xC0, 19, 0}, {300, 0xB1, 0, 1}} +
                 over(8192, 0, 511, 0xB2, 16, 5)},
                false, {{0, 0x90, 60, 100}}),
         {atLeast(sounds60, 1), is("preset program", 19), is("preset bank MSB", 0)}},
        {"an organ key on channel 2; note-offs of every key on channels 2-16, the pedal pressed on channel 1 "
         "among them",
         around({{0, 0xC1, 19, 0}, {10, 0x91, 60, 100}}, {everyKeyOff + List{{200, 0xB0, 64, 127}}}),
         {is(sounds60, 0), is("controller 64", 127)}},
        {"two note-offs before a pedal press, 8192 more of that key and 8192 of another after it",
         around({{0, 0xC0, 19, 0}, {1, 0x90, 60, 100}, {2, 0x90, 60, 100}},
                {List{{0, 0x80, 60, 0}, {50, 0x80, 60, 0}, {200, 0xB0, 64, 127}} +
                 over(8192, 300, 500, 0x80, 60, 0) + over(8192, 300, 500, 0x80, 61, 0)}),
         {is(sounds60, 0), is("notes held, key 60", 0)}},
        {"values set between runs of resets of all controllers",
         around({},
                {over(8192, 0, 511, 0xB0, 121, 0) +
                 List{{100, 0xB0, 11, 30}, {200, 0xB0, 121, 0}, {300, 0xB0, 7, 100}, {400, 0xB0, 121, 0}}}),
         {is("controller 11", 127), is("controller 7", 100)}},
        {"a held key struck and ended again after 4096 strikes of another, in a second list",
         around(strike60, {pairs61, pair60}),
         {atLeast(sounds60, 1), is("notes held, key 60", 1)}},
        {"runs of note-offs of eight held keys, the pedal pressed by a second list after them",
         around(keys60to67, {offRuns, {{511, 0xB0, 64, 127}}}),
         {is("voices sounding", 0), is("notes held, key 67", 0), is("controller 64", 127)}},
        {"runs of note-offs of eight held keys over a split cycle, the pedal pressed in its second call",
         around(keys60to67, {offRuns, {{256, 0xB0, 64, 127}}}, true),
         {is("voices sounding", 0), is("notes held, key 67", 0), is("controller 64", 127)}},
        {"note-offs of every key and every controller on every channel, volume 0 last",
         around(strike60, {everything}),
         {is("controller 7", 0), is(sounds60, 0)}},
        {"1100 GS addresses eight times over, the part's volume last",
         around({}, {addresses}),
         {is("controller 7", 33), is("master volume", 90)}},
        {"65536 note-offs of every key, a held organ chord",
         around(keys60to67, {spread(65536, 0, 511, [](long i) { return Midi{0, 0x80, uint8_t(i % 128), 0}; })}),
         {is("voices sounding", 0)}},
        {"65536 pedal releases, notes the pedal holds before",
         around(organ + List{{0, 0xB0, 64, 127}, {1, 0x90, 60, 100}, {2, 0x90, 64, 100}, {20, 0x80, 60, 0},
                             {21, 0x80, 64, 0}},
                {over(65536, 0, 511, 0xB0, 64, 0)}),
         {is("voices sounding", 0), is("voices the pedal holds", 0)}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        judge(row.script, row.facts);
    }
}

// A host list of a million events in one call, in time order: each plays at
// its own sample. The same events given sample by sample (a call of one
// frame each, its events at delta 0) sound the same.
TEST_F(FullQueue, AMillionEventsInOneCallPlayAtTheirOwnSamples)
{
    NEED_GM_SOUND_FONT();
    constexpr long kCount = 1000000;
    const List list = inOrder(List{{0, 0xC0, 19, 0}, {0, 0x90, 60, 100}} + spread(kCount, 0, 511, [](long i) {
               switch (i % 4)
               {
               case 0:
                   return Midi{0, 0xB0, 7, uint8_t(64 + i % 64)};
               case 1:
                   return Midi{0, 0xE0, 0, uint8_t(32 + i % 64)};
               case 2:
                   return Midi{0, 0x90, uint8_t(40 + i % 40), 80};
               default:
                   return Midi{0, 0x80, uint8_t(40 + (i - 3) % 40), 0};
               }
           }));
    const Outcome whole = run(512, {{{list}, 512}}, 22050);
    // Sample by sample.
    Script bySample(512, Call{{List{}}, 1});
    for (const Midi& m : list)
        bySample[size_t(m.delta)].lists[0].push_back({0, m.status, m.data1, m.data2});
    const Outcome apart = run(512, bySample, 22050);
    EXPECT_LE(largestDifference(whole.out, apart.out), kBlockSizeDifference);
    EXPECT_TRUE(whole.state == apart.state) << differences(whole.state, apart.state);
}

// An event for a sample already rendered ahead plays at once, at the
// rendered position, before every event still waiting: a list that gives
// its note-off after 8192 later values, and a second list for samples the
// first rendered past.
TEST_F(FullQueue, AnEventForASampleRenderedAheadPlaysAtTheRenderedPosition)
{
    NEED_GM_SOUND_FONT();
    // 16384 modulation values fill the queue twice over: the plug-in
    // renders ahead to about sample 255 to take the second half.
    const List values = over(16384, 0, 511, 0xB0, 1, 5);
    const List late{{100, 0xB0, 7, 0}};
    const Outcome full = run(512, around({{0, 0xC0, 19, 0}, {0, 0x90, 60, 100}}, {values, late}), 0);
    // Told 65536 the volume falls at sample 100 of the call; told 512 it
    // falls later, where the rendering ahead had reached, and stands.
    const Outcome roomy =
        run(65536, around({{0, 0xC0, 19, 0}, {0, 0x90, 60, 100}}, {values, late}), 0, kRoomForAll);
    const size_t call = 2 * 512;
    EXPECT_LT(loudest(roomy.out, call + 101, call + 512), 1e-6f);
    EXPECT_GT(loudest(full.out, call + 101, call + 200), 1e-4f) << "the volume fell at its own sample";
    EXPECT_LT(loudest(full.out, call + 300, call + 512), 1e-6f);
    EXPECT_TRUE(full.state == roomy.state) << differences(full.state, roomy.state);
}

// An event past the block told waits at its last sample until the call's
// length is known; when the room needs it before then, it plays there.
TEST_F(FullQueue, AnEventPastTheBlockToldPlaysAtItsLastSampleWhenTheRoomNeedsIt)
{
    NEED_GM_SOUND_FONT();
    const List list = List{{3000, 0x90, 60, 100}} + over(9000, 3000, 3000, 0xB0, 1, 5);
    const Script script{{{{{0, 0xC0, 19, 0}}}, 4096}, {{list}, 4096}, {{}, 4096}};
    auto firstSound = [](const Outcome& o)
    {
        for (size_t i = 0; i < o.out.size(); ++i)
            if (std::fabs(o.out[i]) > 1e-4f)
                return long(i) - 4096;
        return -1L;
    };
    const Outcome roomy = run(65536, script, 0, kRoomForAll), full = run(512, script, 0);
    EXPECT_GE(firstSound(roomy), 3000);
    EXPECT_LT(firstSound(roomy), 3100);
    EXPECT_GE(firstSound(full), 511);
    EXPECT_LT(firstSound(full), 611);
}

// Random lists of every kind of message on every channel, from just over
// the room to sixteen times it, as one list, as several for one call or
// over a cycle split in two calls, given as hosts give them: each list in
// time order, each after the ones before it, or (for one call) lists that
// fill the queue with events from a sample on before the list that holds
// the rest. Told 512 they sound and end as told 65536 with room for them
// all. QN_FULL_QUEUE_SEED sets the seed; a failure names the seed and the
// round.
TEST_F(FullQueue, RandomListsPlayAsTheSameEventsInABlockThatHoldsThem)
{
    NEED_GM_SOUND_FONT();
    const char* seedText = std::getenv("QN_FULL_QUEUE_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20261218u;
    const long room = long(hostEventQueue::kRoom);
    const int kRounds = 36;
    for (int round = 0; round < kRounds; ++round)
    {
        std::mt19937 rng(seed * 1000u + unsigned(round));
        auto pick = [&](long n) { return int(rng() % unsigned(n)); };
        auto value = [&] { return uint8_t(pick(128)); };
        const int shape = round % 3; // one list; several for one call; a split cycle
        const long size = round % 4 == 3 ? room * (2 + pick(15)) : room + 1 + pick(room / 2);
        auto message = [&](VstInt32 at) -> Midi
        {
            const uint8_t ch = uint8_t(pick(16)), key = uint8_t(36 + pick(60));
            switch (pick(20))
            {
            case 0:
            case 1:
            case 2:
                return {at, uint8_t(0x90 | ch), key, uint8_t(pick(8) ? 1 + pick(127) : 0)};
            case 3:
            case 4:
            case 5:
                return {at, uint8_t(0x80 | ch), key, 0};
            case 6:
                return {at, uint8_t(0xC0 | ch), value(), 0};
            case 7:
                return {at, uint8_t(0xE0 | ch), value(), value()};
            case 8:
                return {at, uint8_t((pick(2) ? 0xA0 : 0xD0) | ch), value(), value()};
            case 9:
                return {at, uint8_t(0xB0 | ch), uint8_t(pick(2) ? 64 : 66), value()};
            case 10:
                return {at, uint8_t(0xB0 | ch), uint8_t(120 + pick(8)), uint8_t(pick(4) ? 0 : pick(20))};
            case 11:
            {
                // (N)RPN selectors and data entry.
                const uint8_t c[] = {98, 99, 100, 101, 6, 38, 96, 97};
                return {at, uint8_t(0xB0 | ch), c[pick(8)], uint8_t(pick(3) ? pick(3) : value())};
            }
            case 12:
                return {at, uint8_t(0xB0 | ch), uint8_t(pick(2) ? 0 : 32), uint8_t(pick(3))};
            case 13:
            {
                const std::vector<uint8_t>* d[] = {&kGsReset, &kGmOn, &kGmOff, &kUnread};
                return dumpAt(at, *d[pick(4)]);
            }
            case 14:
            {
                const uint32_t a[] = {kRxChannel, kUseForRhythm, kPartVolume, kPartPan, 0x40111D, 0x40111E,
                                      0x401116, 0x40110C, 0x404100, kGsMasterVolume, 0x400005};
                const uint32_t at2 = a[pick(11)];
                const uint8_t v = at2 == kRxChannel     ? uint8_t(pick(3) ? 0 : pick(16))
                                  : at2 == kUseForRhythm ? uint8_t(pick(3) ? 0 : pick(3))
                                                         : value();
                return dumpAt(at, gs(at2, v));
            }
            case 15:
                return dumpAt(at, masterVolume(value()));
            default:
                return {at, uint8_t(0xB0 | ch), value(), value()};
            }
        };
        const VstInt32 reach = 511;
        List crowd;
        for (long i = 0; i < size; ++i)
            crowd.push_back(message(VstInt32(pick(reach + 1))));
        crowd = inOrder(std::move(crowd));
        // Cut into lists one after another; a split cycle's last list is
        // for its second call (from sample 256 on), its deltas counted from
        // there.
        std::vector<List> lists;
        long from = 0;
        const int pieces = shape == 0 ? 1 : 2 + pick(3);
        if (shape == 1 && round % 2 == 0)
        {
            // The first lists take a room's worth of events from a sample
            // on and fill the queue; the last list holds the rest, some
            // before all of theirs.
            lists.resize(size_t(pieces));
            const VstInt32 cut = VstInt32(pick(crowd[crowd.size() - size_t(room)].delta + 1));
            long early = 0;
            for (const Midi& m : crowd)
            {
                const bool first = early < room && m.delta >= cut;
                early += first;
                lists[first ? size_t(pick(pieces - 1)) : size_t(pieces - 1)].push_back(m);
            }
            from = long(crowd.size());
        }
        for (int k = 0; from < long(crowd.size()) && k < pieces; ++k)
        {
            long to = k + 1 == pieces ? long(crowd.size()) : from + pick(long(crowd.size()) - from);
            if (shape == 2 && k + 2 == pieces)
            {
                // The last list starts at sample 256 or later.
                to = std::max(to, long(std::lower_bound(crowd.begin(), crowd.end(), 256,
                                                        [](const Midi& m, VstInt32 d) { return m.delta < d; }) -
                                       crowd.begin()));
            }
            lists.emplace_back(crowd.begin() + from, crowd.begin() + to);
            from = to;
        }
        Script script{{{{{0, 0xC0, 19, 0}, {1, 0x90, 60, 100}, {2, 0x99, 40, 100}}}, 512}, {{}, 512}};
        if (shape == 2)
        {
            for (Midi& m : lists.back())
                m.delta -= 256;
            script.push_back({{lists.begin(), lists.end() - 1}, 256});
            script.push_back({{lists.back()}, 256});
        }
        else
        {
            script.push_back({lists, 512});
        }
        std::ostringstream what;
        what << "seed " << seed << " round " << round << " (shape " << shape << ", " << crowd.size()
             << " events in " << lists.size() << " lists)";
        SCOPED_TRACE(what.str());
        const Outcome roomy = run(65536, script, 88200, kRoomForAll);
        const Outcome full = run(512, script, 88200);
        EXPECT_LE(largestDifference(full.out, roomy.out), kBlockSizeDifference);
        EXPECT_TRUE(full.state == roomy.state) << differences(full.state, roomy.state);
    }
}

} // namespace
