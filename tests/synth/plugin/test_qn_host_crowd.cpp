// Crowded calls: what qn-0 leaves out when a host gives more events at once
// than its queue holds. No crowd, whatever lists come after it before it
// plays, leaves sounding a note the same events would end uncrowded; the
// values the events set are in force after them; and when only messages
// another one makes void are left out, the call sounds exactly as the
// events that count alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "synth/plugin/hostEvents.h"
#include "synth/plugin/qn_16.h"
#include "tests/synth/plugin/TestFolders.h"

using platform::vst2::VstEventBlock;
using qn::test::ScopedEnv;
using qn::test::TempFolder;

namespace
{

// The dumps the tests give: the resets, a GS master volume (a value), and
// one no part reads.
enum Dump : uint8_t
{
    kNoDump,
    kGsReset,
    kGsResetOtherDevice, // a GS reset for device 0x11: not the part's
    kGmOn,
    kGmOff,
    kGsVolume, // master volume: the value in data2
    kUnread,
};

struct Midi
{
    VstInt32 delta;
    uint8_t status, data1, data2;
    Dump dump = kNoDump;
};
using List = std::vector<Midi>;

Midi dumpAt(VstInt32 delta, Dump d, uint8_t value = 0)
{
    return {delta, 0xF0, 0, value, d};
}

std::vector<uint8_t> bytesOf(Dump d, uint8_t value)
{
    switch (d)
    {
    case kGsReset:
        return {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    case kGsResetOtherDevice:
        return {0xF0, 0x41, 0x11, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    case kGmOn:
        return {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    case kGmOff:
        return {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7};
    case kGsVolume:
        return {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, value, uint8_t((0u - (0x44u + value)) & 0x7F), 0xF7};
    case kUnread:
        return {0xF0, 0x7D, 0x01, 0x02, 0xF7};
    case kNoDump:
        break;
    }
    return {};
}

// Which of the dumps above `bytes` are (kNoDump for any other), and the
// value of a master volume.
Dump dumpOf(const uint8_t* bytes, size_t size, uint8_t& value)
{
    value = 0;
    for (Dump d : {kGsReset, kGsResetOtherDevice, kGmOn, kGmOff, kUnread})
        if (const std::vector<uint8_t> b = bytesOf(d, 0); b.size() == size && std::equal(b.begin(), b.end(), bytes))
            return d;
    if (size == 11 && bytesOf(kGsVolume, bytes[8]) == std::vector<uint8_t>(bytes, bytes + size))
    {
        value = bytes[8];
        return kGsVolume;
    }
    return kNoDump;
}

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

void give(VstEventBlock& block, const List& list)
{
    block.clear();
    for (const Midi& m : list)
    {
        if (m.dump == kNoDump)
        {
            block.addMidi(m.delta, m.status, m.data1, m.data2);
        }
        else
        {
            const std::vector<uint8_t> b = bytesOf(m.dump, m.data2);
            block.addSysex(m.delta, b.data(), b.size());
        }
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
        l.push_back(m);
    }
    return l;
}

List operator+(List a, const List& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------------------
// Through the plug-in.

class CrowdedCall : public ::testing::Test
{
  protected:
    void SetUp() override { platform::MessageSink::SetEchoToStderr(false); }
    void TearDown() override { platform::MessageSink::Drain(); }

    struct Heard
    {
        std::vector<float> out;
        uint64_t dropped = 0;
    };
    // `calls` calls of `frames`, call 5 of `crowdFrames`; before call k the
    // lists given[k], one after another. A split call 5 plays as two
    // halves, the last of its lists given before the second.
    Heard play(VstInt32 told, VstInt32 frames, VstInt32 crowdFrames, int calls,
               const std::map<int, std::vector<List>>& given, bool split = false)
    {
        auto p = std::make_unique<qn_16>(&hostCallback);
        p->setSampleRate(44100.0f);
        if (told > 0)
            p->setBlockSize(told);
        p->resume();
        p->suspend();
        EXPECT_TRUE(p->coreGet()->setParameterChunk(16, const_cast<char*>(qn::test::kGmSoundFont)));
        p->resume();
        size_t most = 4;
        for (const auto& [k, lists] : given)
            for (const List& l : lists)
                most = std::max(most, l.size() + 4);
        VstEventBlock block(most);
        Heard h;
        std::vector<float> out(size_t(std::max(frames, crowdFrames)));
        auto take = [&](const List& list)
        {
            give(block, list);
            if (!block.empty())
                p->processEvents(block.events());
        };
        auto run = [&](VstInt32 n)
        {
            float* o[1] = {out.data()};
            p->processReplacing(nullptr, o, n);
            h.out.insert(h.out.end(), out.begin(), out.begin() + n);
        };
        for (int k = 0; k < calls; ++k)
        {
            const VstInt32 n = k == 5 ? crowdFrames : frames;
            const auto it = given.find(k);
            const std::vector<List> none;
            const std::vector<List>& lists = it == given.end() ? none : it->second;
            const bool halves = split && k == 5 && !lists.empty();
            for (size_t i = 0; i + (halves ? 1 : 0) < lists.size(); ++i)
                take(lists[i]);
            if (halves)
            {
                run(n / 2);
                take(lists.back());
                run(n - n / 2);
            }
            else
            {
                run(n);
            }
        }
        h.dropped = p->eventsGet().droppedGet();
        return h;
    }

    // Calls of `frames`: note 60 struck in call 2 (the pedal pressed after
    // it when `pedal`), `list` before call 5 (a call of `crowdFrames`).
    Heard render(VstInt32 told, VstInt32 frames, VstInt32 crowdFrames, bool pedal, const List& list)
    {
        const List strike = pedal ? List{{0, 0x90, 60, 100}, {1, 0xB0, 64, 127}} : List{{0, 0x90, 60, 100}};
        return play(told, frames, crowdFrames, 5 + 44100 / frames, {{2, {strike}}, {5, {list}}});
    }

    static float loudest(const std::vector<float>& out, size_t from, size_t to)
    {
        float most = 0;
        for (size_t i = from; i < std::min(to, out.size()); ++i)
            most = std::max(most, std::fabs(out[i]));
        return most;
    }

    TempFolder tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.path()};
};

TEST_F(CrowdedCall, SoundsAsTheMessagesThatCountAlone)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    // Note 60 struck again and both strikes ended (each note-off ends one),
    // amid modulation values of which only the last in play order counts.
    auto restrike = [](uint8_t channel)
    {
        const List notes{{100, uint8_t(0x90 | channel), 60, 100},
                         {200, 0x80, 60, 0},
                         {300, uint8_t(0x80 | channel), 60, 0}};
        const long n = 8190;
        return std::make_pair(notes + spread(n, 0, 511,
                                             [](long i) {
                                                 return Midi{0, 0xB0, 1, uint8_t(i % 128)};
                                             }),
                              notes + List{{510, 0xB0, 1, uint8_t((n - 1) % 128)}});
    };
    // The note's only note-off listed first, then a run of `n` pedal
    // releases or resets of which only the first does anything.
    auto endflood = [](long n, uint8_t controller)
    {
        const List off{{0, 0x80, 60, 0}};
        return std::make_pair(off + spread(n, 1, 510,
                                           [&](long) {
                                               return Midi{0, 0xB0, controller, 0};
                                           }),
                              off + List{{1, 0xB0, controller, 0}});
    };
    struct Row
    {
        const char* what;
        VstInt32 told, frames, crowdFrames;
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
        {"a strike again and two note-offs", 512, 512, 512, false, true, restrike(0)},
        {"a strike again and its note-off on another channel", 512, 512, 512, false, true, restrike(3)},
        {"a run of pedal releases", 512, 512, 512, false, true, endflood(8192, 64)},
        {"a run of resets", 512, 512, 512, false, true, endflood(8192, 121)},
        {"a run of pedal releases, the pedal held before", 512, 512, 512, true, true, endflood(8192, 64)},
        {"a run of pedal releases, no block told", 0, 512, 512, false, true, endflood(8192, 64)},
        {"16384 pedal releases, told 4096", 4096, 512, 512, false, true, endflood(16384, 64)},
        {"pedal releases at twice the room", 512, 512, 512, true, true, endflood(16384, 64)},
        {"pedal releases at four times the room", 512, 512, 512, true, true, endflood(32768, 64)},
        {"pedal releases at eight times the room", 512, 512, 512, true, true, endflood(65536, 64)},
        {"resets at eight times the room", 512, 512, 512, false, true, endflood(65536, 121)},
        {"values out of order and a note-on among them",
         512,
         512,
         10000,
         false,
         false,
         {notes + late, notes + lateAlone}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const Heard alone =
            render(row.told, row.frames, row.crowdFrames, row.pedal, row.crowdAndAlone.second);
        const Heard crowded =
            render(row.told, row.frames, row.crowdFrames, row.pedal, row.crowdAndAlone.first);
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

// Crowds of messages that end sound or set values, and crowded lists that
// later lists for the same call join: told 512 (room for 8192 events) they
// end the note and leave the values as the same events do told 8192, where
// nothing is left out.
TEST_F(CrowdedCall, EndsTheNoteAsTheSameEventsUncrowded)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    const List off60{{0, 0x80, 60, 0}};
    auto over = [](long n, VstInt32 from, VstInt32 to, uint8_t status, uint8_t data1, uint8_t data2)
    { return spread(n, from, to, [=](long) { return Midi{0, status, data1, data2}; }); };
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
         {off60 + spread(8192, 1, 511, [](long i) { return Midi{0, 0xB0, 121, uint8_t(i & 1)}; })}},
        {"8192 strikes of another key, each ended, after the note-off",
         true,
         {off60 + spread(16384, 1, 511, [](long i) { return Midi{0, uint8_t(i % 2 ? 0x80 : 0x90), 61, 1}; })}},
        {"8192 pedal presses and releases after the note-off",
         true,
         {off60 + spread(16384, 1, 511, [](long i) { return Midi{0, 0xB0, 64, uint8_t(i % 2 ? 0 : 127)}; })}},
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
        {"the pedal held, a reset of all controllers before the note-off, 8192 resets and 8192 note-offs after",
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
        std::map<int, std::vector<List>> given{{5, row.lists}};
        if (row.struck)
            given[2] = {row.pedal ? List{{0, 0x90, 60, 100}, {1, 0xB0, 64, 127}} : List{{0, 0x90, 60, 100}}};
        if (row.probe)
        {
            given[probeCall] = {{{0, 0x90, 67, 100}}};
            given[probeCall + 20] = {{{0, 0x80, 67, 0}}};
        }
        const Heard uncrowded = play(8192, 512, 512, calls, given, row.split);
        const Heard crowded = play(512, 512, 512, calls, given, row.split);
        const size_t end = uncrowded.out.size(), probe = size_t(probeCall) * 512;
        ASSERT_EQ(uncrowded.dropped, 0u);
        ASSERT_LT(loudest(uncrowded.out, end - 11025, end), 1e-4f) << "uncrowded the note ends";
        EXPECT_LT(loudest(crowded.out, end - 11025, end), 1e-4f) << "crowded the note sounds on";
        if (row.probe)
        {
            ASSERT_LT(loudest(uncrowded.out, probe + 500, probe + 5000), 1e-4f) << "uncrowded volume 0 stands";
            EXPECT_LT(loudest(crowded.out, probe + 500, probe + 5000), 1e-4f) << "crowded the old volume stands";
        }
    }
}

// ---------------------------------------------------------------------------
// The queue alone: what it plays, on a model of the part, against the same
// events given to a queue with room for them all.

struct Played
{
    int64_t time;
    uint8_t bytes[3];
    Dump dump;
    uint8_t value; // a master volume's
};

// Lists given one after another, then a call of `frames` (none when 0: the
// lists are for the next step's call too).
struct Step
{
    std::vector<List> lists;
    int frames;
};

// The steps through `q`, then calls of `drain` until nothing waits. Times
// from the queue's clock at the first step.
std::vector<Played> playOut(hostEventQueue& q, VstEventBlock& block, const std::vector<Step>& steps, int drain,
                            uint64_t& dropped)
{
    const int64_t origin = q.now();
    const uint64_t droppedBefore = q.droppedGet();
    std::vector<Played> played;
    auto call = [&](int n)
    {
        q.callStarts(n);
        for (; q.due(q.now() + n); q.pop())
        {
            const hostEventQueue::Event& e = q.front();
            Played p{e.time - origin, {e.bytes[0], e.bytes[1], e.bytes[2]}, kNoDump, 0};
            if (e.sysex)
                p.dump = dumpOf(q.sysexBytes(e), e.size, p.value);
            played.insert(played.end(), e.times(), p); // a merged note-off plays once for each
        }
        q.advance(n);
    };
    for (const Step& s : steps)
    {
        for (const List& l : s.lists)
        {
            give(block, l);
            q.take(VstEventList(block.events()), int(block.size()));
        }
        if (s.frames > 0)
            call(s.frames);
    }
    while (!q.empty())
        call(drain);
    dropped = q.droppedGet() - droppedBefore;
    return played;
}

// `before` ahead of a call of 256, then `crowd` ahead of a call of `frames`,
// through a queue told `window`; `crowdAt` is when the crowd's call starts.
std::vector<Played> playOut(int window, const List& before, const List& crowd, int frames, uint64_t& dropped,
                            int64_t& crowdAt)
{
    hostEventQueue q(window);
    VstEventBlock block(crowd.size() + before.size() + 1);
    crowdAt = 256;
    return playOut(q, block, {{{before}, 256}, {{crowd}, frames}}, frames, dropped);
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
        uint64_t dropped = 0;
        int64_t at = 0;
        const std::vector<Played> played = playOut(512, {}, list, frames, dropped, at);
        std::vector<int> values;
        for (const Played& p : played)
            values.push_back(p.bytes[2]);
        EXPECT_EQ(values, inOrder) << frames;
        // Where each plays: its own sample, held to the longer of the
        // window and the call.
        const int64_t last = at + std::max(frames, 512) - 1;
        for (const Played& p : played)
        {
            const auto given =
                std::find_if(list.begin(), list.end(), [&](const Midi& m) { return m.data2 == p.bytes[2]; });
            EXPECT_EQ(p.time, std::min<int64_t>(at + std::max(given->delta, 0), last))
                << frames << " " << int(p.bytes[2]);
        }
    }
}

// The part's model. It hears channel 1 only. Each note-on is a strike of
// its key; each note-off ends the newest strike of its key still down
// (held while the sustain pedal is down, ended when the pedal goes up from
// down); all sound off and all notes off (and omni off/on) at value 0 end
// every strike; reset all controllers puts bend, modulation, expression
// and the pedals back without ending what the pedal holds; a GS reset (to
// the part's device) or GM system on/off ends every strike and puts every
// value back.
struct Values
{
    int modulation = 0, volume = 100, pan = 64, expression = 127, bend = 8192;
    int bank = 0, bankLsb = 0, program = 0;
    int programBank = 0, programBankLsb = 0; // the bank the program was chosen from
    int hold = 0, sostenuto = 0, soft = 0;
    int masterVolume = 127;
    int pressure = -1; // the last channel pressure given (the part keeps none)
    bool operator==(const Values&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Values& v)
{
    return os << "modulation " << v.modulation << " volume " << v.volume << " pan " << v.pan
              << " expression " << v.expression
              << " bend " << v.bend << " bank " << v.bank << "/" << v.bankLsb << " program " << v.program
              << " from bank " << v.programBank << "/" << v.programBankLsb << " pedals " << v.hold << "/"
              << v.sostenuto << "/" << v.soft << " master volume " << v.masterVolume << " pressure "
              << v.pressure;
}

using Strikes = std::vector<std::tuple<int, int64_t, int64_t>>; // key, start, end (-1: still sounds)

struct Outcome
{
    Strikes strikes;
    Values values;
    size_t noteOns = 0, presses = 0; // heard
};

Outcome model(const std::vector<Played>& played)
{
    struct Strike
    {
        int key;
        int64_t start, end;
    };
    std::vector<Strike> all;
    std::array<std::vector<size_t>, 128> down;
    std::vector<size_t> held;
    Outcome o;
    Values& v = o.values;
    auto endAll = [&](int64_t t)
    {
        for (auto& keyDown : down)
        {
            for (size_t s : keyDown)
                all[s].end = t;
            keyDown.clear();
        }
        for (size_t s : held)
            all[s].end = t;
        held.clear();
    };
    for (const Played& p : played)
    {
        if (p.dump == kGsReset || p.dump == kGmOn || p.dump == kGmOff)
        {
            endAll(p.time);
            v = Values{.pressure = v.pressure};
            continue;
        }
        if (p.dump == kGsVolume)
            v.masterVolume = p.value;
        if (p.dump != kNoDump || (p.bytes[0] & 0x0F) != 0)
            continue;
        const int kind = p.bytes[0] & 0xF0, data1 = p.bytes[1] & 0x7F, data2 = p.bytes[2] & 0x7F;
        if (kind == 0x90 && data2 > 0)
        {
            ++o.noteOns;
            down[size_t(data1)].push_back(all.size());
            all.push_back({data1, p.time, -1});
        }
        else if (kind == 0x80 || kind == 0x90)
        {
            if (down[size_t(data1)].empty())
                continue;
            const size_t s = down[size_t(data1)].back();
            down[size_t(data1)].pop_back();
            if (v.hold >= 64)
                held.push_back(s);
            else
                all[s].end = p.time;
        }
        else if (kind == 0xC0)
        {
            v.program = data1;
            v.programBank = v.bank;
            v.programBankLsb = v.bankLsb;
        }
        else if (kind == 0xE0)
        {
            v.bend = data2 * 128 + data1;
        }
        else if (kind == 0xD0)
        {
            v.pressure = data1;
        }
        else if (kind == 0xB0)
        {
            switch (data1)
            {
            case 0:
                v.bank = data2;
                break;
            case 32:
                v.bankLsb = data2;
                break;
            case 1:
                v.modulation = data2;
                break;
            case 7:
                v.volume = data2;
                break;
            case 10:
                v.pan = data2;
                break;
            case 11:
                v.expression = data2;
                break;
            case 64:
                o.presses += data2 >= 64 ? 1 : 0;
                if (v.hold >= 64 && data2 < 64)
                {
                    for (size_t s : held)
                        all[s].end = p.time;
                    held.clear();
                }
                v.hold = data2;
                break;
            case 66:
                v.sostenuto = data2;
                break;
            case 67:
                v.soft = data2;
                break;
            case 121:
                v.bend = 8192;
                v.modulation = 0;
                v.expression = 127;
                v.hold = v.sostenuto = v.soft = 0;
                break;
            case 120:
            case 123:
            case 124:
            case 125:
                if (data2 == 0)
                    endAll(p.time);
                break;
            default:
                break;
            }
        }
    }
    for (const Strike& s : all)
        o.strikes.emplace_back(s.key, s.start, s.end);
    std::sort(o.strikes.begin(), o.strikes.end());
    return o;
}

// What a crowd may change: it may leave strikes out, and end a strike at a
// later sample (or, once a strike or a pedal press is left out, another
// one); it never leaves sounding a strike the same events end uncrowded,
// never sounds one they do not, and leaves the same values in force. When
// only void messages go (`exact`) it changes nothing.
void judge(const Outcome& crowded, const Outcome& roomy, bool exact)
{
    EXPECT_EQ(crowded.values, roomy.values);
    if (exact)
    {
        EXPECT_EQ(crowded.strikes, roomy.strikes);
        return;
    }
    const int64_t never = std::numeric_limits<int64_t>::max();
    auto byStart = [&](const Strikes& strikes)
    {
        std::map<std::pair<int, int64_t>, std::vector<int64_t>> ends;
        for (const auto& [key, start, end] : strikes)
            ends[{key, start}].push_back(end < 0 ? never : end);
        for (auto& [ks, e] : ends)
            std::sort(e.begin(), e.end());
        return ends;
    };
    const auto c = byStart(crowded.strikes), r = byStart(roomy.strikes);
    const bool allStruck = crowded.noteOns == roomy.noteOns && crowded.presses == roomy.presses;
    for (const auto& [ks, ends] : c)
    {
        const auto& [key, start] = ks;
        const auto it = r.find(ks);
        if (it == r.end() || it->second.size() < ends.size())
        {
            ADD_FAILURE() << "key " << key << " struck at " << start << " sounds crowded, not uncrowded";
            continue;
        }
        const auto sounding = [&](const std::vector<int64_t>& e) { return std::count(e.begin(), e.end(), never); };
        // A strike of the key left out after this one and before its end
        // uncrowded shifts which strike the note-offs after it end: this
        // one may take its place (the pedal or a reset may then keep it).
        int64_t endedBy = start;
        for (int64_t e : it->second)
            if (e != never)
                endedBy = std::max(endedBy, e);
        const auto left = r.lower_bound({key, start});
        const bool shifted = std::any_of(left, r.upper_bound({key, endedBy}), [&](const auto& kv)
                                         { return c.count(kv.first) == 0 ? true : c.at(kv.first).size() < kv.second.size(); });
        if (!shifted)
        {
            EXPECT_LE(sounding(ends), sounding(it->second))
                << "key " << key << " struck at " << start << " sounds on crowded, ended uncrowded";
        }
        if (!allStruck)
            continue;
        for (size_t i = 0; i < ends.size() && i < it->second.size(); ++i)
        {
            EXPECT_GE(ends[i], it->second[i]) << "key " << key << " struck at " << start << " ends sooner";
        }
    }
    if (allStruck)
    {
        EXPECT_EQ(crowded.strikes.size(), roomy.strikes.size());
    }
}

// Shapes a crowd must not mishear, through the queue alone: the same steps
// told 512 (room for 8192) and told 65536, judged on the model.
TEST(HostEventQueueCrowd, ShapesSoundAsUncrowdedOnThePartsModel)
{
    auto over = [](long n, VstInt32 from, VstInt32 to, uint8_t status, uint8_t data1, uint8_t data2)
    { return spread(n, from, to, [=](long) { return Midi{0, status, data1, data2}; }); };
    struct Row
    {
        const char* what;
        List before; // ahead of a call of 256
        std::vector<List> lists;
    };
    const Row rows[] = {
        // Uncrowded the later list's strike ends at 200, the earlier one
        // sounds on; a crowd may leave the earlier strike out, never the
        // note-off.
        {"a strike and its note-off in a crowded list, a strike of that key between them from a later list",
         {},
         {List{{100, 0x90, 62, 100}, {200, 0x80, 62, 0}} + over(8191, 0, 0, 0x90, 30, 1), {{150, 0x90, 62, 100}}}},
        // Two strikes of key 60 ended before the pedal goes down; the
        // later note-offs of that key end nothing.
        {"note-offs that count before a pedal press, a flood of note-offs of that key and another after",
         {{0, 0x90, 60, 100}, {1, 0x90, 60, 100}},
         {List{{0, 0x80, 60, 0}, {50, 0x80, 60, 0}, {200, 0xB0, 64, 127}} + over(8192, 300, 500, 0x80, 60, 0) +
          over(8192, 300, 500, 0x80, 61, 0)}},
        // The reset puts the held pedal up before the note-off, which so
        // ends the note.
        {"a reset of all controllers before the note-off, a flood of resets and note-offs after",
         {{0, 0x90, 60, 100}, {1, 0xB0, 64, 127}},
         {List{{10, 0xB0, 121, 0}, {20, 0x80, 60, 0}} + over(8192, 300, 500, 0xB0, 121, 0) +
          over(8192, 300, 500, 0x80, 61, 0)}},
        // Volume on channel 2 is not the part's: the part's volume 0 stands.
        {"the part's volume and a later one on another channel amid modulation values",
         {},
         {List{{100, 0xB0, 7, 0}, {200, 0xB1, 7, 127}} + over(8192, 0, 300, 0xB0, 1, 5)}},
        // The program chosen at 20 reads the bank selected at 10.
        {"a bank select a program reads, then 8192 bank selects",
         {},
         {List{{10, 0xB0, 0, 5}, {20, 0xC0, 3, 0}} + over(8192, 30, 500, 0xB0, 0, 9)}},
    };
    VstEventBlock block(20000);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        hostEventQueue crowdedQueue(512), roomyQueue(65536);
        const std::vector<Step> steps{{{row.before}, 256}, {row.lists, 512}};
        uint64_t droppedCrowded = 0, droppedRoomy = 0;
        const Outcome crowded = model(playOut(crowdedQueue, block, steps, 512, droppedCrowded));
        const Outcome roomy = model(playOut(roomyQueue, block, steps, 512, droppedRoomy));
        ASSERT_EQ(droppedRoomy, 0u);
        judge(crowded, roomy, false);
    }
}

// Random crowded lists of every kind of message, from just over the room
// to sixteen times it, given as one list, as several for one call, or over
// a cycle split in two calls, judged on the model against the same events
// uncrowded.
TEST(HostEventQueueCrowd, RandomCrowdedListsEndEveryNoteTheyWouldEndUncrowded)
{
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto chance = [&](int inN) { return pick(inN) == 0; };
    enum Flood
    {
        kValues,      // controllers, bend, pressure, programs, some on channel 2: all but the latest replaced
        kBanks,       // bank selects and a few programs
        kOffs,        // note-offs, of keys struck before and of keys never struck
        kResetsAlt,   // reset all controllers, values 0 and 1
        kReleases,    // pedal releases
        kPedalPairs,  // pedal presses, each released later
        kAllOff,      // all notes off and all sound off
        kStrikes,     // strikes of other keys, each ended
        kResets,      // GS resets and GM system on/off
        kFloodKinds
    };
    const size_t room = hostEventQueue(512).capacity();
    const int kDumpBudget = 9000; // the ring told 512 keeps about 10900 resets at once
    hostEventQueue crowdedQueue(512), roomyQueue(65536);
    ASSERT_GE(roomyQueue.capacity(), 17 * room);
    VstEventBlock block(18 * room, size_t(16) * kDumpBudget);
    for (int round = 0; round < 80; ++round)
    {
        const int shape = round % 3; // one list; 2-3 lists for one call; a split cycle
        const bool longCall = shape != 2 && round % 4 == 1;
        const int frames = longCall ? 4096 : 512;
        const int reach = longCall ? 3000 : 511;
        // Mostly a little over the room, now and then up to sixteen times it.
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        const long size = long(double(room) * 1.05 * std::pow(16 / 1.05, u * u * u * u));
        std::vector<Flood> floods{Flood(pick(kFloodKinds))};
        while (floods.size() < 3 && chance(2))
            floods.push_back(Flood(pick(kFloodKinds)));
        const bool valuesOnly = std::all_of(floods.begin(), floods.end(),
                                            [](Flood f) { return f == kValues || f == kBanks; });
        int dumps = 0;
        auto reset = [&]() -> Midi
        {
            if (++dumps > kDumpBudget)
                return {0, 0xB0, 123, 0};
            const Dump d[] = {kGsReset, kGmOn, kGmOff, kGsResetOtherDevice};
            return dumpAt(0, d[pick(4)]);
        };
        const uint8_t channel = chance(8) ? 1 : 0;
        auto message = [&]() -> Midi
        {
            const uint8_t key = uint8_t(60 + pick(6)), ch = uint8_t(chance(10) ? 1 : 0);
            switch (pick(18))
            {
            case 0:
            case 1:
                return {0, uint8_t(0x90 | ch), key, 100};
            case 2:
                return {0, uint8_t((pick(2) ? 0x80 : 0x90) | ch), key, 0};
            case 3:
                return {0, uint8_t(0x80 | ch), uint8_t(90 + pick(10)), 0};
            case 4:
                return {0, uint8_t(0xB0 | ch), 64, uint8_t(pick(2) ? 64 + pick(64) : pick(64))};
            case 5:
                return {0, uint8_t(0xB0 | ch), uint8_t(66 + pick(2)), uint8_t(pick(128))};
            case 6:
                return {0, uint8_t(0xB0 | ch), uint8_t(pick(2) ? 1 : pick(2) ? 10 : 11), uint8_t(pick(128))};
            case 7:
                return {0, uint8_t(0xB0 | ch), 7, uint8_t(pick(128))};
            case 8:
                return {0, uint8_t(0xB0 | ch), 121, uint8_t(pick(2))};
            case 9:
                return {0, uint8_t(0xB0 | ch), uint8_t(pick(2) ? 123 : 120), uint8_t(chance(4) ? 1 : 0)};
            case 10:
                return {0, uint8_t(0xC0 | ch), uint8_t(pick(128)), 0};
            case 11:
                return {0, uint8_t(0xB0 | ch), uint8_t(pick(2) ? 0 : 32), uint8_t(pick(4))};
            case 12:
                return {0, uint8_t(0xE0 | ch), uint8_t(pick(128)), uint8_t(pick(128))};
            case 13:
                return {0, uint8_t(0xD0 | ch), uint8_t(pick(128)), 0};
            case 14:
                return chance(3) ? reset() : Midi{0, 0xB0, 124, 0};
            case 15:
                return dumpAt(0, kGsVolume, uint8_t(pick(128)));
            case 16:
                return dumpAt(0, kUnread);
            default:
                return {0, uint8_t(0xB0 | ch), 125, 0};
            }
        };
        auto flood = [&](Flood f, long i, VstInt32 at, List& out)
        {
            switch (f)
            {
            case kValues:
            {
                const uint8_t ch = uint8_t(chance(4) ? 1 : 0);
                switch (pick(6))
                {
                case 0:
                    out.push_back({at, uint8_t(0xB0 | ch), 1, uint8_t(pick(128))});
                    break;
                case 1:
                    out.push_back({at, uint8_t(0xB0 | ch), uint8_t(pick(2) ? 7 : 11), uint8_t(pick(128))});
                    break;
                case 2:
                    out.push_back({at, uint8_t(0xE0 | ch), uint8_t(pick(128)), uint8_t(pick(128))});
                    break;
                case 3:
                    out.push_back({at, uint8_t(0xD0 | ch), uint8_t(pick(128)), 0});
                    break;
                case 4:
                    out.push_back({at, uint8_t(0xC0 | ch), uint8_t(pick(128)), 0});
                    break;
                default:
                    out.push_back({at, uint8_t(0xB0 | ch), 10, uint8_t(pick(128))});
                    break;
                }
                break;
            }
            case kBanks:
                if (chance(16))
                    out.push_back({at, uint8_t(0xC0 | channel), uint8_t(pick(128)), 0});
                else
                    out.push_back({at, uint8_t(0xB0 | channel), uint8_t(pick(3) ? 0 : 32), uint8_t(pick(8))});
                break;
            case kOffs:
                out.push_back({at, uint8_t((pick(2) ? 0x80 : 0x90) | channel),
                               uint8_t(pick(2) ? 60 + pick(6) : 90 + pick(10)), 0});
                break;
            case kResetsAlt:
                out.push_back({at, uint8_t(0xB0 | channel), 121, uint8_t(i & 1)});
                break;
            case kReleases:
                out.push_back({at, uint8_t(0xB0 | channel), uint8_t(chance(4) ? 66 + pick(2) : 64), uint8_t(pick(64))});
                break;
            case kPedalPairs:
                out.push_back({at, uint8_t(0xB0 | channel), 64, uint8_t(64 + pick(64))});
                out.push_back({at + VstInt32(pick(reach - at)), uint8_t(0xB0 | channel), 64, uint8_t(pick(64))});
                break;
            case kAllOff:
                out.push_back({at, uint8_t(0xB0 | channel), uint8_t(pick(3) ? 123 : 120), 0});
                break;
            case kStrikes:
            {
                const uint8_t key = uint8_t(20 + pick(30));
                out.push_back({at, uint8_t(0x90 | channel), key, uint8_t(1 + pick(127))});
                out.push_back({at + 1 + VstInt32(pick(reach - at)), uint8_t(0x80 | channel), key, 0});
                break;
            }
            case kResets:
            {
                Midi m = reset();
                m.delta = at;
                out.push_back(m);
                break;
            }
            case kFloodKinds:
                break;
            }
        };

        List before;
        for (int i = 0; i < 6; ++i)
            before.push_back({VstInt32(pick(500)), 0x90, uint8_t(60 + pick(6)), 100});
        if (pick(2))
            before.push_back({VstInt32(pick(500)), 0xB0, 64, 127});
        List crowd;
        for (int i = 0, n = 50 + pick(250); i < n; ++i)
        {
            Midi m = message();
            m.delta = VstInt32(pick(reach));
            crowd.push_back(m);
        }
        for (long i = 0; long(crowd.size()) < size; ++i)
            flood(floods[size_t(pick(int(floods.size())))], i, VstInt32(pick(reach)), crowd);
        std::shuffle(crowd.begin(), crowd.end(), rng); // the host's order
        // Mostly in play order within runs, as hosts give them.
        if (pick(2))
            std::stable_sort(crowd.begin(), crowd.end(),
                             [](const Midi& a, const Midi& b) { return a.delta < b.delta; });
        // Cut into lists: one, or 2-3 for the call, or 2-3 over a cycle of
        // two calls of 256 (the last for the second; the first crowds the
        // queue alone).
        std::vector<List> lists;
        const int count = shape == 0 ? 1 : 2 + pick(2);
        for (int k = 0, from = 0; k < count; ++k)
        {
            const int least = shape == 2 && k == 0 ? int(room) + 1 : 0;
            const int to = k + 1 == count ? int(crowd.size())
                                          : from + least + pick(int(crowd.size()) - from - least + 1);
            lists.emplace_back(crowd.begin() + from, crowd.begin() + to);
            from = to;
        }
        std::vector<Step> steps{{{before}, 256}};
        if (shape == 2)
        {
            steps.push_back({{lists.begin(), lists.end() - 1}, 256});
            steps.push_back({{lists.back()}, 256});
        }
        else
        {
            steps.push_back({lists, frames});
        }

        SCOPED_TRACE("round " + std::to_string(round) + " shape " + std::to_string(shape) + " size " +
                     std::to_string(crowd.size()) + " first flood " + std::to_string(floods[0]));
        uint64_t droppedCrowded = 0, droppedRoomy = 0;
        const std::vector<Played> crowdedPlayed = playOut(crowdedQueue, block, steps, 512, droppedCrowded);
        const std::vector<Played> roomyPlayed = playOut(roomyQueue, block, steps, 512, droppedRoomy);
        ASSERT_EQ(droppedRoomy, 0u);
        ASSERT_EQ(roomyPlayed.size(), crowd.size() + before.size());
        if (valuesOnly)
        {
            // Only void messages are left out, and counted.
            EXPECT_GT(droppedCrowded, 0u);
            EXPECT_EQ(crowdedPlayed.size() + droppedCrowded, roomyPlayed.size());
        }
        judge(model(crowdedPlayed), model(roomyPlayed), valuesOnly);
        if (HasFailure())
            break; // one round's report is enough to read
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
