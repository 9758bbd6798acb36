// The plug-in object: identity and answers, events at their sample offsets,
// hostile offsets and block sizes, SysEx by type, chunks per instance, and
// host sample rates it cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "synth/engine/MSynPartGs.h"
#include "synth/plugin/qn_16.h"
#include "tests/kit/HostRates.h"
#include "tests/kit/SampleHash.h"
#include "tests/synth/plugin/FakeEditor.h"
#include "tests/synth/plugin/TestFolders.h"

using platform::vst2::VstEventBlock;
using qn::test::ScopedEnv;
using qn::test::TempFolder;

namespace
{

int gAutomations = 0;

// A MIDI message at a delta of its list.
struct TimedMidi
{
    VstInt32 delta;
    uint8_t status, data1, data2;
};

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate)
        ++gAutomations;
    return 0;
}

class Plugin : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        platform::MessageSink::SetEchoToStderr(false);
        gAutomations = 0;
    }
    void TearDown() override { platform::MessageSink::Drain(); }

    std::unique_ptr<qn_16> make(VstInt32 block = 64)
    {
        auto p = std::make_unique<qn_16>(&hostCallback);
        p->setSampleRate(44100.0f);
        p->setBlockSize(block);
        p->resume();
        return p;
    }
    void loadGm(qn_16& p)
    {
        p.suspend();
        ASSERT_TRUE(p.coreGet()->setParameterChunk(16, const_cast<char*>(qn::test::kGmSoundFont)));
        p.resume();
    }
    static std::vector<float> process(qn_16& p, VstInt32 n)
    {
        std::vector<float> out(static_cast<size_t>(n) + 16, 12345.0f); // guard after the block
        float* o[1] = {out.data()};
        p.processReplacing(nullptr, o, n);
        for (size_t i = static_cast<size_t>(n); i < out.size(); ++i)
            EXPECT_EQ(out[i], 12345.0f) << "written past the block";
        out.resize(static_cast<size_t>(n));
        return out;
    }

    TempFolder tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.path()};
};

TEST_F(Plugin, IdentityAndFixedAnswers)
{
    auto p = make();
    AEffect* e = p->getAeffect();
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 1);
    EXPECT_EQ(e->numParams, 91);
    EXPECT_EQ(e->numPrograms, 0);
    EXPECT_EQ(e->uniqueID, vstFourCC('q', 'n', '0', '0'));
    EXPECT_EQ(e->flags & (effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks),
              effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks);
    EXPECT_EQ(p->getPlugCategory(), kPlugCategSynth);
    EXPECT_EQ(p->getVendorVersion(), 1000);
    const struct
    {
        const char* text;
        VstInt32 answer;
    } canDo[] = {{"receiveVstEvents", 1},
                 {"receiveVstMidiEvent", 1},
                 {"receiveVstMidiEvents", -1},
                 {"sendVstEvents", -1},
                 {"", -1}};
    for (const auto& c : canDo)
        EXPECT_EQ(p->canDo(const_cast<char*>(c.text)), c.answer) << c.text;

    VstPinProperties pin;
    std::memset(&pin, 0x5A, sizeof pin);
    EXPECT_FALSE(p->getOutputProperties(1, &pin));
    EXPECT_EQ(static_cast<unsigned char>(pin.label[0]), 0x5A);
    EXPECT_TRUE(p->getOutputProperties(0, &pin));
    EXPECT_STREQ(pin.label, "qn-0 (1)");
    EXPECT_EQ(pin.flags, kVstPinIsActive);

    char text[64];
    p->getParameterName(71, text);
    EXPECT_STREQ(text, "vol");
    p->getParameterName(200, text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(p->getProgram(), -1);
    p->setProgram(3); // no presets: nothing
    p->getProgramName(text);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(p->keysRequired());
}

// Events play in time order within a call, events of one sample in the
// order the host gave them, across the lists given before one call.
TEST_F(Plugin, EventsPlayInTimeOrderAcrossTheListsOfACall)
{
    struct Given
    {
        int list;
        VstInt32 delta;
        uint8_t volume;
    };
    const struct
    {
        std::vector<Given> given;
        uint8_t last; // the volume that plays last
    } cases[] = {
        {{{0, 0, 20}, {0, 10, 40}, {0, 10, 90}}, 90},
        {{{0, 30, 1}, {0, 5, 2}}, 1},
        {{{0, 10, 5}, {1, 3, 6}}, 5},
        {{{0, 3, 7}, {0, 40, 8}, {1, 20, 10}}, 8},
    };
    for (const auto& c : cases)
    {
        auto p = make(64);
        VstEventBlock lists[2];
        for (const Given& g : c.given)
            lists[g.list].addMidi(g.delta, 0xB0, 7, g.volume);
        for (VstEventBlock& l : lists)
            if (!l.empty())
                p->processEvents(l.events());
        EXPECT_FLOAT_EQ(p->getParameter(71), 100.0f / 127.0f) << "nothing plays before its call";
        process(*p, 64);
        EXPECT_FLOAT_EQ(p->getParameter(71), c.last / 127.0f) << int(c.last);
    }
    EXPECT_EQ(gAutomations, 0); // mirrored values never reach the host
}

// A note's first sound, given with other events in lists and calls around
// it, is where it is when the note is given alone: an event for a later
// sample (in a later call, or later in the same call, given first or in an
// earlier list) waits without holding it back.
TEST_F(Plugin, EveryEventPlaysAtItsOwnSampleAcrossListsAndCalls)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    struct Sent
    {
        int call, list;
        VstInt32 delta;
        uint8_t status, data1, data2;
    };
    auto firstSound = [&](VstInt32 block, VstInt32 frames, const std::vector<Sent>& sent)
    {
        auto p = make(block);
        loadGm(*p);
        for (int k = 0; k < 44100 / frames; ++k)
        {
            VstEventBlock lists[2];
            for (const Sent& s : sent)
                if (s.call == k)
                    lists[s.list].addMidi(s.delta, s.status, s.data1, s.data2);
            for (VstEventBlock& l : lists)
                if (!l.empty())
                    p->processEvents(l.events());
            const std::vector<float> out = process(*p, frames);
            for (VstInt32 i = 0; i < frames; ++i)
                if (std::fabs(out[size_t(i)]) > 1e-4f)
                    return long(k) * frames + i;
        }
        return -1L;
    };
    const struct
    {
        const char* what;
        VstInt32 block, frames;
        std::vector<Sent> around;
        Sent note;
    } cases[] = {
        {"a controller for sample 8000 given in call 0, calls of 64 of a block of 8192",
         8192,
         64,
         {{0, 0, 8000, 0xB0, 1, 64}, {100, 0, 0, 0x80, 60, 0}},
         {10, 0, 0, 0x90, 60, 100}},
        {"a later list's note earlier than the first list's last event",
         512,
         512,
         {{1, 0, 400, 0xB0, 7, 40}},
         {1, 1, 3, 0x90, 60, 100}},
        {"a later list's note earlier than a note-off of the first list",
         512,
         512,
         {{1, 0, 300, 0x80, 60, 0}},
         {1, 1, 30, 0x90, 60, 100}},
    };
    for (const auto& c : cases)
    {
        const long alone = firstSound(c.block, c.frames, {c.note});
        ASSERT_GE(alone, long(c.note.call) * c.frames + c.note.delta) << c.what;
        ASSERT_LT(alone, long(c.note.call) * c.frames + c.note.delta + 200) << c.what;
        std::vector<Sent> all = c.around;
        all.push_back(c.note);
        EXPECT_EQ(firstSound(c.block, c.frames, all), alone) << c.what;
    }
}

// An event past the end of its block ahead of a note at offset 0 in one
// list: the offset is held to the block's last sample and the note plays at
// its own sample, exactly as when the host gives the two in order.
TEST_F(Plugin, AnEventPastTheBlockHoldsNoEarlierEventBack)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    using Given = TimedMidi;
    auto render = [&](std::vector<Given> list)
    {
        auto p = make(512);
        loadGm(*p);
        std::vector<float> out = process(*p, 512);
        VstEventBlock ev;
        for (const Given& g : list)
            ev.addMidi(g.delta, g.status, g.data1, g.data2);
        p->processEvents(ev.events());
        for (int b = 0; b < 3; ++b)
        {
            std::vector<float> more = process(*p, 512);
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    };
    auto firstSound = [](const std::vector<float>& out)
    {
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i]) > 1e-6f)
                return static_cast<long>(i);
        return -1L;
    };
    const std::vector<float> lone = render({{0, 0x90, 60, 110}});
    ASSERT_GE(firstSound(lone), 512);
    for (VstInt32 far : {1000, 512, 1 << 30})
    {
        const std::vector<float> got = render({{far, 0xB0, 7, 40}, {0, 0x90, 60, 110}});
        EXPECT_EQ(firstSound(got), firstSound(lone)) << far;
        EXPECT_EQ(got, render({{0, 0x90, 60, 110}, {511, 0xB0, 7, 40}})) << far;
    }
}

TEST_F(Plugin, NoteStartsAtItsSampleWhateverTheChannel)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    for (uint8_t status : {0x90, 0x99})
    {
        auto p = make(64);
        loadGm(*p);
        VstEventBlock ev;
        ev.addMidi(10, status, 60, 110);
        p->processEvents(ev.events());
        std::vector<float> out = process(*p, 64);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(out[i], 0.0f) << "sample " << i;
        std::vector<float> more = process(*p, 64);
        out.insert(out.end(), more.begin(), more.end());
        float peak = 0.0f;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 1e-4f) << "status " << int(status);
    }
}

// Floods of events in one call, in falling order or more than the queue
// holds: the held note ends, nothing is left out, and what fits plays as
// the same events in time order.
TEST_F(Plugin, FloodsEndTheirNotesInAnyOrderAndNothingIsLeftOut)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    using Midi = TimedMidi;
    enum Shape
    {
        kFallingVolumes, // n volumes, deltas falling from the block's last sample; the note-off at 0
        kBankSelects,    // n bank selects over the block; the note-off at its last sample
        kNoteOffs,       // n note-offs of a key never played; the note-off at the last sample
        kNotePairs,      // n/2 note-on/note-off pairs of other keys; the note-off at the last sample
    };
    auto flood = [](Shape shape, VstInt32 block, int n)
    {
        std::vector<Midi> list;
        for (int i = 0; i < n; ++i)
        {
            const VstInt32 spread = static_cast<VstInt32>(long(i) * block / n);
            switch (shape)
            {
            case kFallingVolumes:
                list.push_back({block - 1 - spread, 0xB0, 7, uint8_t(i % 128)});
                break;
            case kBankSelects:
                list.push_back({spread, 0xB0, 0, uint8_t(i % 2)});
                break;
            case kNoteOffs:
                list.push_back({spread, 0x80, 61, 0});
                break;
            case kNotePairs:
                list.push_back({spread, uint8_t(i % 2 ? 0x80 : 0x90), uint8_t(62 + (i / 2) % 39), 1});
                break;
            }
        }
        list.push_back({shape == kFallingVolumes ? 0 : block - 1, 0x80, 60, 0});
        return list;
    };
    struct Heard
    {
        std::vector<float> out;
        float held = 0, tail = 0;
        size_t told = 0;
    };
    auto play = [&](VstInt32 block, const std::vector<Midi>& list)
    {
        Heard h;
        auto p = make(block);
        loadGm(*p);
        platform::MessageSink::Drain();
        VstEventBlock on;
        on.addMidi(0, 0x90, 60, 100);
        p->processEvents(on.events());
        for (int k = 0; k < 8192 / block + 1; ++k)
            for (float v : process(*p, block))
                h.held = std::max(h.held, std::fabs(v));
        VstEventBlock ev(list.size() + 1);
        for (const Midi& m : list)
            ev.addMidi(m.delta, m.status, m.data1, m.data2);
        p->processEvents(ev.events());
        const int calls = 2 * 44100 / block;
        for (int k = 0; k < calls; ++k)
        {
            const std::vector<float> out = process(*p, block);
            h.out.insert(h.out.end(), out.begin(), out.end());
            p->fxIdle();
        }
        for (size_t i = h.out.size() - 22050; i < h.out.size(); ++i)
            h.tail = std::max(h.tail, std::fabs(h.out[i]));
        h.told = platform::MessageSink::Drain().size();
        return h;
    };
    const struct
    {
        Shape shape;
        VstInt32 block;
        int n;
        bool crowded;
    } cases[] = {
        {kFallingVolumes, 8192, 300000, true}, {kFallingVolumes, 512, 4000, false},
        {kBankSelects, 512, 20000, true},      {kBankSelects, 4096, 20000, true},
        {kNoteOffs, 512, 20000, true},         {kNoteOffs, 4096, 20000, true},
        {kNotePairs, 512, 20000, true},        {kNotePairs, 4096, 40000, true},
    };
    for (const auto& c : cases)
    {
        const std::string what = "shape " + std::to_string(c.shape) + " block " + std::to_string(c.block);
        std::vector<Midi> list = flood(c.shape, c.block, c.n);
        const Heard got = play(c.block, list);
        EXPECT_GT(got.held, 1e-3f) << what;
        EXPECT_LT(got.tail, 1e-4f) << what << ": the note still sounds";
        EXPECT_EQ(got.told, 0u) << what;
        // A list in falling order that overfills the queue plays its
        // earlier events late (at the sample rendered ahead to), so only
        // the one that fits plays as in time order.
        if (c.shape == kFallingVolumes && !c.crowded)
        {
            std::stable_sort(list.begin(), list.end(),
                             [](const Midi& a, const Midi& b) { return a.delta < b.delta; });
            EXPECT_EQ(play(c.block, list).out, got.out) << what << ": not as in time order";
        }
    }
}

TEST_F(Plugin, HostileOffsetsAndBlockSizesNeverWritePastABuffer)
{
    auto p = make(64);
    VstEventBlock ev;
    ev.addMidi(5000, 0xB0, 7, 1); // held to the block's last sample
    ev.addMidi(-20, 0xB0, 7, 2);  // held to the first
    p->processEvents(ev.events());
    process(*p, 64);
    EXPECT_FLOAT_EQ(p->getParameter(71), 1.0f / 127.0f);

    // A host block longer than announced renders in pieces.
    process(*p, 3000);
    // An event past a shorter block than announced waits for the next.
    ev.clear();
    ev.addMidi(50, 0xB0, 7, 3);
    p->processEvents(ev.events());
    process(*p, 20);
    EXPECT_FLOAT_EQ(p->getParameter(71), 1.0f / 127.0f);
    process(*p, 64);
    EXPECT_FLOAT_EQ(p->getParameter(71), 3.0f / 127.0f);
    EXPECT_TRUE(p->eventsGet().empty());

    float* none[1] = {nullptr};
    p->processEvents(ev.events());
    p->processReplacing(nullptr, none, 64);
    EXPECT_TRUE(p->eventsGet().empty());
    p->processReplacing(nullptr, nullptr, -5);
    p->processReplacing(nullptr, nullptr, 64);

    // Events still waiting when processing stops play then, in order.
    ev.clear();
    ev.addMidi(40, 0xB0, 7, 4);
    ev.addMidi(30, 0xB0, 7, 5);
    p->processEvents(ev.events());
    p->suspend();
    EXPECT_TRUE(p->eventsGet().empty());
    EXPECT_FLOAT_EQ(p->getParameter(71), 4.0f / 127.0f);
    p->setBlockSize(0); // the engine's default block then
    EXPECT_EQ(p->eventsGet().windowGet(), 1024);
    p->resume();
}

TEST_F(Plugin, HostEventsAreOnlyRead)
{
    auto p = make(64);
    VstEventBlock ev;
    ev.addMidi(0, 0x9A, 60, 100);
    ev.addMidi(3, 0xBA, 7, 50);
    VstEvents* events = ev.events();
    const VstMidiEvent before = *reinterpret_cast<VstMidiEvent*>(events->events[0]);
    p->processEvents(events);
    const VstMidiEvent& after = *reinterpret_cast<VstMidiEvent*>(events->events[0]);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    process(*p, 64);
    EXPECT_FLOAT_EQ(p->getParameter(71), 50.0f / 127.0f); // channel 11 reached the part
}

// A GS data set of n bytes (n >= 11) from master volume on: the volume, then
// key shift's centre for what follows, and a valid checksum.
std::vector<uint8_t> gsMasterVolume(size_t n, uint8_t volume)
{
    std::vector<uint8_t> m(n, 0x40);
    const uint8_t head[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, volume};
    std::copy(std::begin(head), std::end(head), m.begin());
    unsigned sum = 0;
    for (size_t i = 5; i + 2 < n; ++i)
        sum += m[i];
    m[n - 2] = static_cast<uint8_t>((0u - sum) & 0x7F);
    m[n - 1] = 0xF7;
    return m;
}

TEST_F(Plugin, SysexIsRecognisedByItsType)
{
    auto p = make(64);
    // GS master volume 0x55 at 40 00 04.
    std::vector<uint8_t> msg = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x55, 0x00, 0xF7};
    int sum = 0x40 + 0x00 + 0x04 + 0x55;
    msg[9] = static_cast<uint8_t>((128 - sum % 128) & 0x7F);
    for (VstInt32 byteSize : {0, 24, 32, 48})
    {
        VstMidiSysexEvent s{};
        s.type = kVstSysExType;
        s.byteSize = byteSize;
        s.deltaFrames = 4;
        s.dumpBytes = static_cast<VstInt32>(msg.size());
        s.sysexDump = reinterpret_cast<char*>(msg.data());
        struct
        {
            VstInt32 numEvents;
            VstIntPtr reserved;
            VstEvent* events[1];
        } block{1, 0, {reinterpret_cast<VstEvent*>(&s)}};
        p->coreGet()->masterVolumeSet(0, 127);
        p->processEvents(reinterpret_cast<VstEvents*>(&block));
        process(*p, 64);
        EXPECT_EQ(p->coreGet()->masterVolumeGet(0), 0x55) << "byteSize " << byteSize;
    }
    // An empty or missing dump is skipped.
    VstMidiSysexEvent s{};
    s.type = kVstSysExType;
    s.dumpBytes = 0;
    s.sysexDump = nullptr;
    struct
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[1];
    } block{1, 0, {reinterpret_cast<VstEvent*>(&s)}};
    p->processEvents(reinterpret_cast<VstEvents*>(&block));
    EXPECT_TRUE(p->eventsGet().empty());

    // A dump for a later call is copied: the host may reuse its bytes once
    // the list is given. One longer than the ring of dump bytes plays at
    // its sample from the host's bytes (the plug-in renders ahead to it).
    auto q = make(256);
    std::vector<uint8_t> bytes = msg;
    std::vector<uint8_t> overlong = gsMasterVolume(q->eventsGet().dumpRoom() + 1, 0x33);
    VstEventBlock later(4, overlong.size() + bytes.size());
    later.addSysex(100, bytes.data(), bytes.size());
    later.addSysex(10, overlong.data(), overlong.size());
    auto* given = reinterpret_cast<VstMidiSysexEvent*>(later.events()->events[0]);
    given->sysexDump = reinterpret_cast<char*>(bytes.data());
    q->coreGet()->masterVolumeSet(0, 127);
    q->processEvents(later.events());
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    EXPECT_EQ(q->coreGet()->masterVolumeGet(0), 0x33);
    process(*q, 64);
    EXPECT_EQ(q->coreGet()->masterVolumeGet(0), 0x33);
    process(*q, 64);
    EXPECT_EQ(q->coreGet()->masterVolumeGet(0), 0x55);
}

// The shapes in which hosts give their events, one row each: a host that
// tells no block size or a shorter one than it calls with, a suspend while
// events wait, long dumps, and what is left out (each reason told once in
// its own words, however many calls it spans).
TEST_F(Plugin, HostEventShapesPlayWhereTheHostMeantThem)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    struct Sent
    {
        int call;
        VstInt32 delta;
        uint8_t status, data1, data2;
    };
    struct Dump
    {
        int call;
        VstInt32 delta;
        size_t bytes;
        uint8_t volume; // master volume it sets
        int copies = 1;
    };
    struct Host
    {
        VstInt32 told; // 0: the host tells no block size
        VstInt32 frames;
        int calls;
        int suspendAfter;      // the host suspends and resumes after this call (-1: never)
        int flood;             // controllers over call 1 but its last sample, after its own events
        uint8_t floodCc = 1;   // the controller flooded: 1 (each replaces the one before), 0 (bank selects)
    };
    struct Heard
    {
        long soundFrom;   // the first sound falls in [soundFrom, soundFrom + 200); -1: none at all
        int partVolume;   // CC7 at the end (-1: not checked)
        int masterVolume; // at the end (-1: not checked)
        std::vector<std::string> told;
    };
    const struct
    {
        const char* what;
        Host host;
        std::vector<Sent> midi;
        std::vector<Dump> dumps;
        Heard heard;
    } rows[] = {
        {"no block told, a note-on at 3000 in calls of 4096",
         {0, 4096, 16, -1, 0},
         {{1, 3000, 0x90, 60, 100}, {6, 0, 0x80, 60, 0}},
         {},
         {4096 + 3000, -1, -1, {}}},
        {"told 512, a note-on at 3000 in calls of 4096",
         {512, 4096, 16, -1, 0},
         {{1, 3000, 0x90, 60, 100}, {6, 0, 0x80, 60, 0}},
         {},
         {4096 + 3000, -1, -1, {}}},
        {"told 512, a note-on past the call of 4096 plays at its last sample",
         {512, 4096, 16, -1, 0},
         {{1, 9000, 0x90, 60, 100}, {6, 0, 0x80, 60, 0}},
         {},
         {4096 + 4095, -1, -1, {}}},
        {"a note-on waiting at suspend",
         {8192, 64, 1400, 5, 0},
         {{2, 5000, 0x90, 60, 100}},
         {},
         {-1, -1, -1, {}}},
        {"a note-off waiting at suspend",
         {8192, 64, 1400, 5, 0},
         {{2, 0, 0x90, 60, 100}, {2, 5000, 0x80, 60, 0}},
         {},
         {128, -1, -1, {}}},
        {"a controller waiting at suspend",
         {8192, 64, 100, 5, 0},
         {{2, 5000, 0xB0, 7, 40}},
         {},
         {-1, 40, -1, {}}},
        {"a dump waiting at suspend", {8192, 64, 100, 5, 0}, {}, {{2, 5000, 11, 0x33}}, {-1, -1, 0x33, {}}},
        {"a GS data set of 600 bytes", {512, 512, 4, -1, 0}, {}, {{1, 10, 600, 0x55}}, {-1, -1, 0x55, {}}},
        {"a GS data set of 64 KiB", {512, 512, 4, -1, 0}, {}, {{1, 10, 65536, 0x56}}, {-1, -1, 0x56, {}}},
        // Dumps longer than the ring of dump bytes play at their sample
        // from the host's bytes; dumps that find the ring full, and events
        // that find the queue full, wait while the plug-in renders ahead.
        {"dumps longer than the ring in two calls",
         {512, 512, 6, -1, 0},
         {},
         {{1, 10, size_t(1) << 20, 0x57}, {3, 10, size_t(1) << 20, 0x56}},
         {-1, -1, 0x56, {}}},
        {"more dump bytes at once than the ring holds",
         {512, 512, 4, -1, 0},
         {},
         {{1, 10, 60000, 0x58, 8}},
         {-1, -1, 0x58, {}}},
        {"a full queue, a long dump and a full ring at once",
         {512, 512, 4, -1, 9000},
         {},
         {{1, 10, size_t(1) << 20, 0x57}, {1, 20, 60000, 0x59, 8}},
         {-1, -1, 0x59, {}}},
        // A full queue in a call longer than the block told: events play
        // by their own samples, not by the block's last sample.
        {"crowded, no block told: the note-off at 3000 listed before one at 1500 ends the note",
         {0, 4096, 16, -1, 8189},
         {{1, 100, 0x90, 60, 100}, {1, 2000, 0x90, 60, 100}, {1, 3000, 0x80, 60, 0}, {1, 1500, 0x80, 60, 0}},
         {},
         {4096 + 100, -1, -1, {}}},
        {"crowded, told 512: the note-off at 3000 listed before one at 1500 ends the note",
         {512, 4096, 16, -1, 8189},
         {{1, 100, 0x90, 60, 100}, {1, 2000, 0x90, 60, 100}, {1, 3000, 0x80, 60, 0}, {1, 1500, 0x80, 60, 0}},
         {},
         {4096 + 100, -1, -1, {}}},
        {"crowded, no block told: the volume at 4000 listed before one at 2000 stands",
         {0, 4096, 4, -1, 8191},
         {{1, 4000, 0xB0, 7, 0}, {1, 2000, 0xB0, 7, 127}},
         {},
         {-1, 0, -1, {}}},
        // A full queue with dumps: the note-on at the call's last sample
        // still starts there.
        {"crowded, with a dump longer than the ring",
         {512, 512, 100, -1, 8190, 0},
         {{1, 511, 0x90, 72, 100}, {1, 5, 0xB0, 7, 100}, {1, 6, 0xB0, 7, 127}, {3, 0, 0x80, 72, 0}},
         {{1, 0, 300000, 0x5A}},
         {512 + 511, 127, 0x5A, {}}},
        {"crowded, with dumps that find the ring full",
         {512, 512, 60, -1, 8187, 0},
         {{1, 511, 0x90, 72, 100}, {3, 0, 0x80, 72, 0}},
         {{1, 0, 60000, 0x5B, 8}},
         {512 + 511, -1, 0x5B, {}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        auto p = std::make_unique<qn_16>(&hostCallback);
        p->setSampleRate(44100.0f);
        if (row.host.told > 0)
            p->setBlockSize(row.host.told);
        p->resume();
        loadGm(*p);
        platform::MessageSink::Drain();
        long sound = -1, lastSound = -1, done = 0;
        VstEventBlock ev(16384, size_t(3) << 20);
        for (int k = 0; k < row.host.calls; ++k)
        {
            ev.clear();
            for (const Sent& s : row.midi)
                if (s.call == k)
                    ev.addMidi(s.delta, s.status, s.data1, s.data2);
            for (int i = 0; k == 1 && i < row.host.flood; ++i)
                ev.addMidi(i % (row.host.frames - 1), 0xB0, row.host.floodCc, uint8_t(i % 128));
            for (const Dump& d : row.dumps)
            {
                for (int c = 0; d.call == k && c < d.copies; ++c)
                {
                    ASSERT_TRUE(ev.addSysex(d.delta, gsMasterVolume(d.bytes, d.volume).data(), d.bytes));
                }
            }
            if (!ev.empty())
                p->processEvents(ev.events());
            const std::vector<float> out = process(*p, row.host.frames);
            for (VstInt32 i = 0; i < row.host.frames; ++i)
                if (std::fabs(out[size_t(i)]) > 1e-4f)
                {
                    lastSound = done + i;
                    if (sound < 0)
                        sound = done + i;
                }
            done += row.host.frames;
            p->fxIdle();
            if (k == row.host.suspendAfter)
            {
                p->suspend();
                p->resume();
            }
        }
        if (row.heard.soundFrom < 0)
        {
            EXPECT_EQ(sound, -1);
        }
        else
        {
            EXPECT_GE(sound, row.heard.soundFrom);
            EXPECT_LT(sound, row.heard.soundFrom + 200);
        }
        if (sound >= 0)
        {
            EXPECT_LT(lastSound, done - 11025) << "still sounds at the end";
        }
        if (row.heard.partVolume >= 0)
        {
            EXPECT_FLOAT_EQ(p->getParameter(71), row.heard.partVolume / 127.0f);
        }
        if (row.heard.masterVolume >= 0)
        {
            EXPECT_EQ(p->coreGet()->masterVolumeGet(0), row.heard.masterVolume);
        }
        const std::vector<platform::PendingMessage> messages = platform::MessageSink::Drain();
        EXPECT_EQ(messages.size(), row.heard.told.size());
        for (const std::string& reason : row.heard.told)
            EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                    [&](const platform::PendingMessage& m)
                                    { return m.text.find(reason) != std::string::npos; }),
                      1)
                << reason;
    }
}

TEST_F(Plugin, ChunkSaveRestoreSaveIsIdenticalAndInstancesKeepTheirOwn)
{
    auto a = make();
    auto b = make();
    a->setParameter(71, 0.25f);
    a->setParameter(82, 1.0f);
    b->setParameter(71, 0.75f);

    void* pa = nullptr;
    void* pb = nullptr;
    ASSERT_EQ(a->getChunk(&pa, false), 624);
    std::vector<uint8_t> savedA(static_cast<uint8_t*>(pa), static_cast<uint8_t*>(pa) + 624);
    ASSERT_EQ(b->getChunk(&pb, false), 624);
    EXPECT_NE(pa, pb);
    // b's save did not overwrite a's chunk.
    EXPECT_EQ(std::memcmp(pa, savedA.data(), 624), 0);
    EXPECT_NE(std::memcmp(pa, pb, 624), 0);

    auto c = make();
    EXPECT_EQ(c->setChunk(savedA.data(), 624, false), 624);
    void* pc = nullptr;
    ASSERT_EQ(c->getChunk(&pc, false), 624);
    EXPECT_EQ(std::memcmp(pc, savedA.data(), 624), 0);

    EXPECT_EQ(c->setChunk(savedA.data(), 100, false), 0); // refused
    EXPECT_EQ(c->setChunk(nullptr, 624, true), 0);
}

// What a host sees of every parameter: a finite value within 0..1 and a
// display without "nan", before and after a chunk; an unused slot reads 0
// and setting it changes nothing.
TEST_F(Plugin, EveryParameterReadsAFiniteValueAndUnusedSlotsIgnoreChanges)
{
    auto p = make();
    auto check = [&](const char* when)
    {
        for (VstInt32 i = 0; i < 91; ++i)
        {
            const float v = p->getParameter(i);
            EXPECT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f)
                << when << ": parameter " << i << " = " << v;
            char display[64] = {};
            p->getParameterDisplay(i, display);
            EXPECT_EQ(std::string(display).find("nan"), std::string::npos)
                << when << ": " << i << " " << display;
            char name[64] = {};
            p->getParameterName(i, name);
            if (!name[0])
            {
                EXPECT_EQ(v, 0.0f) << when << ": unused slot " << i;
            }
        }
    };
    check("new");
    void* data = nullptr;
    ASSERT_EQ(p->getChunk(&data, false), 624);
    const std::vector<uint8_t> before(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 624);
    for (VstInt32 i : {1, 4, 17, 65, 72, 90})
        p->setParameter(i, 0.7f);
    ASSERT_EQ(p->getChunk(&data, false), 624);
    EXPECT_EQ(std::memcmp(data, before.data(), 624), 0) << "setting unused slots changed the state";
    EXPECT_EQ(p->setChunk(const_cast<uint8_t*>(before.data()), 624, false), 624);
    check("after a chunk");
}

// A session whose sound file is missing keeps its state through the host's
// load and save; a damaged chunk is still refused with the state intact.
TEST_F(Plugin, MissingSoundFileSurvivesTheHostsLoadAndSave)
{
    auto p = make();
    p->setParameter(0, 0.5f);
    void* data = nullptr;
    ASSERT_EQ(p->getChunk(&data, false), 624);
    std::vector<uint8_t> session(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 624);
    const std::string path = tmp / "unplugged/piano.sf2";
    std::memcpy(session.data() + 364, path.c_str(), path.size() + 1);

    auto q = make();
    EXPECT_EQ(q->setChunk(session.data(), 624, false), 624);
    EXPECT_EQ(platform::MessageSink::Drain().size(), 1u);
    EXPECT_EQ(q->getParameter(0), 0.5f);
    ASSERT_EQ(q->getChunk(&data, false), 624);
    EXPECT_EQ(std::memcmp(data, session.data(), 624), 0);

    std::vector<uint8_t> damaged = session;
    std::memset(damaged.data() + 364, 'x', 260); // a path without an end
    damaged[0] = 0;
    EXPECT_EQ(q->setChunk(damaged.data(), 624, false), 0);
    EXPECT_EQ(q->setChunk(session.data(), 600, false), 0);
    ASSERT_EQ(q->getChunk(&data, false), 624);
    EXPECT_EQ(std::memcmp(data, session.data(), 624), 0);
}

TEST_F(Plugin, SuspendAndResumeTellTheEditor)
{
    auto p = make();
    qn::test::FakeEditor editor;
    p->coreGet()->setEditor(&editor);
    p->suspend();
    EXPECT_FALSE(p->coreGet()->activeGet());
    EXPECT_EQ(editor.view, 1);
    p->resume();
    EXPECT_TRUE(p->coreGet()->activeGet());
    EXPECT_EQ(editor.view, -1);
    editor.keys = true;
    EXPECT_TRUE(p->keysRequired());
    p->coreGet()->setEditor(nullptr);
}

// The exact bits of a rendered score: chords that steal voices, releases,
// pitch bend, vibrato from the modulation wheel, filtered, looped and drum
// sounds, over host blocks of changing size. A rewrite of the voice kernels
// for speed must keep every bit.
TEST_F(Plugin, ScoreRendersBitExact)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    auto p = make(256);
    loadGm(*p);
    struct Ev
    {
        long at;
        uint8_t status, a, b;
    };
    const long s = 44100;
    const Ev score[] = {
        {0, 0xC0, 0, 0},
        {0, 0xC1, 48, 0},
        {0, 0xC2, 81, 0},
        {0, 0xC3, 19, 0},
        {0, 0x90, 48, 100},
        {0, 0x90, 52, 100},
        {0, 0x90, 55, 100},
        {0, 0x90, 60, 100},
        {s * 3 / 10, 0xB1, 1, 90},
        {s * 3 / 10, 0x91, 67, 110},
        {s / 2, 0x80, 48, 0},
        {s / 2, 0x80, 52, 0},
        {s / 2, 0x80, 55, 0},
        {s / 2, 0x80, 60, 0},
        {s * 6 / 10, 0xE0, 0x5C, 0x4B},
        {s * 7 / 10, 0x92, 72, 90},
        {s * 7 / 10, 0x92, 76, 90},
        {s, 0x99, 36, 120},
        {s + 11, 0x99, 38, 100},
        {s + 23, 0x99, 42, 80},
        {s * 12 / 10, 0x93, 60, 100},
        {s * 12 / 10 + 5, 0x82, 72, 0},
        {s * 13 / 10, 0x82, 76, 0},
        {s * 15 / 10, 0x81, 67, 0},
        {s * 15 / 10, 0x83, 60, 0},
        {s * 16 / 10, 0x90, 64, 30},
    };
    const int sizes[] = {256, 100, 37, 200};
    std::vector<float> all;
    size_t next = 0;
    long t = 0;
    for (int k = 0; t < s * 5 / 2; ++k)
    {
        const int n = sizes[k % 4];
        VstEventBlock ev;
        for (; next < std::size(score) && score[next].at < t + n; ++next)
            ev.addMidi(static_cast<int>(score[next].at - t), score[next].status, score[next].a,
                       score[next].b);
        if (!ev.empty())
            p->processEvents(ev.events());
        std::vector<float> out = process(*p, n);
        all.insert(all.end(), out.begin(), out.end());
        t += n;
    }
    float peak = 0.0f;
    for (float v : all)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    EXPECT_EQ(tw::kit::HashSampleBits(all), 2946410637670787177u);
}

} // namespace

// Host rates through the entry: a rate the engine cannot run (zero, negative,
// NaN, infinite, below a kilohertz, above a megahertz) is refused with one
// message naming it and the plug-in plays on at 44100 Hz; the rates audio
// interfaces give play at themselves.
TEST_F(Plugin, SampleRatesItCannotRunAreRefusedAndTheLastGoodOneKept)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    struct Played
    {
        float keptRate = 0, engineRate = 0, peak = 0;
        bool finite = true;
        std::vector<platform::PendingMessage> messages;
    };
    for (const tw::test::HostRate& c : tw::test::HostRates())
    {
        platform::MessageSink::Drain();
        // A call that never returns stops the program at once rather than
        // at ctest's limit.
        auto run = std::async(
            std::launch::async,
            [&]
            {
                Played r;
                auto p = std::make_unique<qn_16>(&hostCallback);
                AEffect* e = p->getAeffect();
                e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, c.rate);
                e->dispatcher(e, effSetBlockSize, 0, 512, nullptr, 0.0f);
                e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
                p->suspend();
                if (!p->coreGet()->setParameterChunk(16, const_cast<char*>(qn::test::kGmSoundFont)))
                    return r;
                p->resume();
                r.keptRate = p->getSampleRate();
                r.engineRate = p->coreGet()->sampleRateGet();
                VstEventBlock ev;
                ev.addMidi(0, 0x90, 60, 110);
                e->dispatcher(e, effProcessEvents, 0, 0, ev.events(), 0.0f);
                std::vector<float> out(512);
                float* o[1] = {out.data()};
                for (int done = 0; done < static_cast<int>(r.keptRate / 10.0f); done += 512)
                {
                    e->processReplacing(e, nullptr, o, 512);
                    for (float v : out)
                    {
                        r.finite = r.finite && std::isfinite(v);
                        r.peak = std::max(r.peak, std::fabs(v));
                    }
                }
                r.messages = platform::MessageSink::Drain();
                return r;
            });
        if (run.wait_for(std::chrono::seconds(120)) == std::future_status::timeout)
        {
            std::fprintf(stderr, "qn-0 at %g Hz did not return within two minutes\n", double(c.rate));
            std::abort();
        }
        const Played r = run.get();
        const float expected = c.plays ? c.rate : 44100.0f;
        EXPECT_EQ(r.keptRate, expected) << c.rate;
        EXPECT_EQ(r.engineRate, expected) << c.rate;
        EXPECT_TRUE(r.finite) << c.rate;
        EXPECT_GT(r.peak, 1e-4f) << c.rate;
        ASSERT_EQ(r.messages.size(), c.plays ? 0u : 1u) << c.rate;
        if (!c.plays)
        {
            EXPECT_NE(r.messages[0].text.find(std::string("rate of ") + c.text), std::string::npos)
                << r.messages[0].text;
            EXPECT_NE(r.messages[0].text.find("plays 1000 to 1000000 Hz"), std::string::npos)
                << r.messages[0].text;
        }
    }
}
