// Crowded calls: what qn-0 leaves out when a host gives more events at once
// than its queue holds. Every note the same events would end uncrowded ends
// at the same sample, and when only messages another one makes void are
// left out, the call sounds exactly as the events that count alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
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

struct Midi
{
    VstInt32 delta;
    uint8_t status, data1, data2;
};
using List = std::vector<Midi>;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

void give(VstEventBlock& block, const List& list)
{
    block.clear();
    for (const Midi& m : list)
        block.addMidi(m.delta, m.status, m.data1, m.data2);
}

// ---------------------------------------------------------------------------
// Through the plug-in: each shape given crowded sounds bit for bit as the
// events that count given alone (no more than the queue holds).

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
    // Calls of `frames`: note 60 struck in call 2 (the pedal pressed after
    // it when `pedal`), `list` before call 5 (a call of `crowdFrames`).
    Heard render(VstInt32 told, VstInt32 frames, VstInt32 crowdFrames, bool pedal, const List& list)
    {
        auto p = std::make_unique<qn_16>(&hostCallback);
        p->setSampleRate(44100.0f);
        if (told > 0)
            p->setBlockSize(told);
        p->resume();
        p->suspend();
        EXPECT_TRUE(p->coreGet()->setParameterChunk(16, const_cast<char*>(qn::test::kGmSoundFont)));
        p->resume();
        VstEventBlock block(list.size() + 4);
        Heard h;
        std::vector<float> out(size_t(std::max(frames, crowdFrames)));
        for (int k = 0; k < 5 + 44100 / frames; ++k)
        {
            if (k == 2)
                give(block, pedal ? List{{0, 0x90, 60, 100}, {1, 0xB0, 64, 127}} : List{{0, 0x90, 60, 100}});
            else if (k == 5)
                give(block, list);
            else
                block.clear();
            if (!block.empty())
                p->processEvents(block.events());
            const VstInt32 n = k == 5 ? crowdFrames : frames;
            float* o[1] = {out.data()};
            p->processReplacing(nullptr, o, n);
            h.out.insert(h.out.end(), out.begin(), out.begin() + n);
        }
        h.dropped = p->eventsGet().droppedGet();
        return h;
    }

    TempFolder tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.path()};
};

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
            float tail = 0;
            for (size_t i = alone.out.size() - 11025; i < alone.out.size(); ++i)
                tail = std::max(tail, std::fabs(alone.out[i]));
            ASSERT_LT(tail, 1e-4f) << "the note ends when the messages that count come alone";
        }
        EXPECT_TRUE(crowded.out == alone.out);
    }
}

// ---------------------------------------------------------------------------
// The queue alone, over random crowded lists: what it keeps, played out on
// the synth's note model, against the same events given to a queue with
// room for them all.

struct Played
{
    int64_t time;
    uint8_t bytes[3];
};

// Two lists through a queue told `window`: `before` ahead of a call of 256,
// then `crowd` ahead of a call of `frames`, then calls until nothing waits.
std::vector<Played> playOut(int window, const List& before, const List& crowd, int frames, uint64_t& dropped,
                            int64_t& crowdAt)
{
    hostEventQueue q(window);
    VstEventBlock block(crowd.size() + before.size() + 1);
    std::vector<Played> played;
    auto call = [&](int n)
    {
        q.callStarts(n);
        for (; q.due(q.now() + n); q.pop())
            played.push_back({q.front().time, {q.front().bytes[0], q.front().bytes[1], q.front().bytes[2]}});
        q.advance(n);
    };
    give(block, before);
    q.take(VstEventList(block.events()), int(block.size()));
    call(256);
    crowdAt = q.now();
    give(block, crowd);
    q.take(VstEventList(block.events()), int(block.size()));
    call(frames);
    while (!q.empty())
        call(frames);
    dropped = q.droppedGet();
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

// The synth's note model: each note-on a strike of its key, each note-off
// ends the newest strike of its key still down (held while the sustain
// pedal is down, ended when it goes up); all sound off and all notes off
// end every strike; reset all controllers puts the pedal up without ending
// what it holds.
struct Outcome
{
    std::vector<std::tuple<int, int64_t, int64_t>> strikes; // key, start, end (-1: still sounds)
    int modulation = 0, volume = 100;
    bool pedal = false;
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
        const int kind = p.bytes[0] & 0xF0, data1 = p.bytes[1] & 0x7F, data2 = p.bytes[2] & 0x7F;
        if (kind == 0x90 && data2 > 0)
        {
            down[size_t(data1)].push_back(all.size());
            all.push_back({data1, p.time, -1});
        }
        else if ((kind == 0x80 || kind == 0x90) && !down[size_t(data1)].empty())
        {
            const size_t s = down[size_t(data1)].back();
            down[size_t(data1)].pop_back();
            if (o.pedal)
                held.push_back(s);
            else
                all[s].end = p.time;
        }
        else if (kind == 0xB0)
        {
            if (data1 == 64 && data2 >= 64)
                o.pedal = true;
            else if (data1 == 64)
            {
                if (o.pedal)
                    for (size_t s : held)
                        all[s].end = p.time;
                if (o.pedal)
                    held.clear();
                o.pedal = false;
            }
            else if (data1 == 1)
                o.modulation = data2;
            else if (data1 == 7)
                o.volume = data2;
            else if (data1 == 121)
                o.pedal = false, o.modulation = 0;
            else if ((data1 == 120 || data1 == 123) && data2 == 0)
                endAll(p.time);
        }
    }
    for (const Strike& s : all)
        o.strikes.emplace_back(s.key, s.start, s.end);
    std::sort(o.strikes.begin(), o.strikes.end());
    return o;
}

TEST(HostEventQueueCrowd, RandomCrowdedListsEndEveryNoteTheyWouldEndUncrowded)
{
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    enum Flood
    {
        kValues,   // modulation values: all but one replaced
        kReleases, // pedal releases
        kResets,   // reset all controllers
        kStrikes,  // note-on/note-off pairs of other keys
        kFloodKinds
    };
    for (int round = 0; round < 240; ++round)
    {
        const bool longCall = round % 3 == 0; // a call of 4096 past the window told (512)
        const int frames = longCall ? 4096 : 512;
        const int reach = longCall ? 3000 : 510;
        const Flood flood = Flood(round % kFloodKinds);
        auto message = [&]() -> Midi
        {
            const uint8_t key = uint8_t(60 + pick(6));
            switch (pick(10))
            {
            case 0:
            case 1:
                return {0, 0x90, key, 100};
            case 2:
            case 3:
                return {0, uint8_t(pick(2) ? 0x80 : 0x90), key, 0};
            case 4:
                return {0, 0xB0, 64, uint8_t(pick(2) ? 127 : 0)};
            case 5:
                return {0, 0xB0, 1, uint8_t(pick(128))};
            case 6:
                return {0, 0xB0, 7, uint8_t(pick(128))};
            case 7:
                return {0, 0xB0, 121, 0};
            case 8:
                return {0, 0xB0, uint8_t(pick(8) ? 64 : 123), 0};
            default:
                return {0, 0xC0, uint8_t(pick(128)), 0};
            }
        };
        List before;
        for (int i = 0; i < 6; ++i)
            before.push_back({VstInt32(pick(500)), 0x90, uint8_t(60 + pick(6)), 100});
        if (pick(2))
            before.push_back({VstInt32(pick(500)), 0xB0, 64, 127});
        List crowd;
        for (int i = 0, n = 50 + pick(300); i < n; ++i)
        {
            Midi m = message();
            m.delta = VstInt32(pick(reach));
            crowd.push_back(m);
        }
        for (int i = 0, n = 8200 + pick(300); i < n; ++i)
        {
            const VstInt32 at = VstInt32(pick(reach));
            switch (flood)
            {
            case kValues:
                crowd.push_back({at, 0xB0, 1, uint8_t(pick(128))});
                break;
            case kReleases:
                crowd.push_back({at, 0xB0, 64, uint8_t(pick(64))});
                break;
            case kResets:
                crowd.push_back({at, 0xB0, 121, 0});
                break;
            default:
            {
                const uint8_t key = uint8_t(20 + pick(30));
                crowd.push_back({at, 0x90, key, 100});
                crowd.push_back({at + 1 + VstInt32(pick(reach - at)), 0x80, key, 0});
                ++i;
                break;
            }
            }
        }
        std::shuffle(crowd.begin(), crowd.end(), rng); // the host's order
        // Mostly in play order within runs, as hosts give them.
        if (pick(2))
            std::stable_sort(crowd.begin(), crowd.end(),
                             [](const Midi& a, const Midi& b) { return a.delta < b.delta; });

        uint64_t droppedCrowded = 0, droppedRoomy = 0;
        int64_t at = 0, roomyAt = 0;
        const Outcome crowded = model(playOut(512, before, crowd, frames, droppedCrowded, at));
        const Outcome roomy = model(playOut(4096, before, crowd, frames, droppedRoomy, roomyAt));
        SCOPED_TRACE("round " + std::to_string(round) + " flood " + std::to_string(flood));
        ASSERT_GT(droppedCrowded, 0u);
        ASSERT_EQ(droppedRoomy, 0u);
        ASSERT_EQ(at, roomyAt);
        if (flood != kStrikes)
        {
            // Only void messages are left out: the same strikes, ended at
            // the same samples, and the same values after the call.
            EXPECT_EQ(crowded.strikes, roomy.strikes);
            EXPECT_EQ(crowded.modulation, roomy.modulation);
            EXPECT_EQ(crowded.volume, roomy.volume);
            EXPECT_EQ(crowded.pedal, roomy.pedal);
            continue;
        }
        // Whole strikes of the call may be left out; every strike kept, and
        // every strike from before, plays as it does uncrowded.
        std::vector<std::tuple<int, int64_t, int64_t>> missing;
        std::set_difference(roomy.strikes.begin(), roomy.strikes.end(), crowded.strikes.begin(),
                            crowded.strikes.end(), std::back_inserter(missing));
        EXPECT_EQ(missing.size() + crowded.strikes.size(), roomy.strikes.size())
            << "a strike plays otherwise";
        for (const auto& [key, start, end] : missing)
            EXPECT_GE(start, at) << "a strike from before the call is lost: key " << key;
        EXPECT_EQ(crowded.modulation, roomy.modulation);
        EXPECT_EQ(crowded.volume, roomy.volume);
        EXPECT_EQ(crowded.pedal, roomy.pedal);
    }
}

} // namespace

namespace
{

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
