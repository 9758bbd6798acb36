// Product core and part: defaults, the parameter-to-GS mapping, the state
// chunk, mirroring engine changes back, program names and the hand-over of
// a new sound file to the audio thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/MessageSink.h"
#include "synth/engine/MSynPartGs.h"
#include "synth/engine/readers/MWtblReader.h"
#include "synth/plugin/qn_16Core.h"
#include "tests/kit/SoundFontWriter.h"
#include "tests/synth/plugin/FakeEditor.h"
#include "tests/synth/plugin/TestFolders.h"

using qn::test::FakeEditor;
using qn::test::ScopedEnv;
using qn::test::TempFolder;

namespace
{

class Core : public ::testing::Test
{
  protected:
    void SetUp() override { platform::MessageSink::SetEchoToStderr(false); }
    void TearDown() override { platform::MessageSink::Drain(); }

    TempFolder tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.path()};
    std::unique_ptr<qn_16Core> core = std::make_unique<qn_16Core>(0, 91);

    MSynPartGs& part() { return *core->synPartGet(0, 0); }
    float value(int i) { return core->getParameter(4, i, nullptr); }
    std::vector<uint8_t> state()
    {
        std::vector<uint8_t> s(qn_16Core::kChunkSize);
        core->getState(s.data());
        return s;
    }
    static float entry(const std::vector<uint8_t>& s, int i)
    {
        float v;
        std::memcpy(&v, s.data() + 4 * i, 4);
        return v;
    }
    static void setEntry(std::vector<uint8_t>& s, int i, float v) { std::memcpy(s.data() + 4 * i, &v, 4); }
    static void setPath(std::vector<uint8_t>& s, const std::string& p)
    {
        std::memset(s.data() + 364, 0, 260);
        std::memcpy(s.data() + 364, p.data(), p.size());
    }
    void cc(uint8_t controller, uint8_t v, uint8_t status = 0xB0)
    {
        const uint8_t d[2] = {controller, v};
        MMidEvent e;
        e.status = status;
        e.length = 2;
        e.data = d;
        core->channelMessageSet(&e);
    }
    void render(int n = 256)
    {
        std::vector<float> out(static_cast<size_t>(n));
        float* o[1] = {out.data()};
        core->process(nullptr, o, n);
    }
};

TEST_F(Core, DefaultsAfterConstruction)
{
    EXPECT_EQ(value(0), 1.0f);
    EXPECT_FLOAT_EQ(value(71), 0.7874016f);
    EXPECT_FLOAT_EQ(value(74), 0.5000305f);
    EXPECT_FALSE(core->reader(0)->isLoaded());
    // The engine starts from the defaults.
    EXPECT_EQ(core->masterVolumeGet(0), 127);
    EXPECT_EQ(core->masterKeyShiftGet(0), 64);
    EXPECT_EQ(core->masterTuneGet(0), 0);
    EXPECT_EQ(part().controlChangeGet(7), 100);
    EXPECT_EQ(part().masterCoarseTuneGet(), 64);
    EXPECT_EQ(part().masterFineTuneGet(), 8192);
    EXPECT_EQ(part().pitchBendSensitivityGet(), 12);
    EXPECT_EQ(part().modeGet(), MMidPart::Poly);

    std::vector<uint8_t> s = state();
    EXPECT_EQ(entry(s, 0), 1.0f);
    EXPECT_TRUE(std::isnan(entry(s, 1)));
    EXPECT_TRUE(std::isnan(entry(s, 90)));
    EXPECT_EQ(entry(s, 16), 0.0f);
    EXPECT_TRUE(std::all_of(s.begin() + 364, s.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(Core, ParametersBecomeGsMessages)
{
    struct Case
    {
        int index;
        float v;
        int (*read)(qn_16Core&);
        int expected;
    };
    auto coarse = [](qn_16Core& c) { return int(c.synPartGet(0, 0)->masterCoarseTuneGet()); };
    auto keyShift = [](qn_16Core& c) { return int(c.masterKeyShiftGet(0)); };
    auto fine = [](qn_16Core& c) { return int(c.synPartGet(0, 0)->masterFineTuneGet()); };
    auto rhythm = [](qn_16Core& c) { return int(c.synPartGet(0, 0)->rhythmGet()); };
    auto bend = [](qn_16Core& c) { return int(c.synPartGet(0, 0)->pitchBendSensitivityGet()); };
    auto tune = [](qn_16Core& c) { return int(c.masterTuneGet(0)); };
    auto vol = [](qn_16Core& c) { return int(c.masterVolumeGet(0)); };
    auto mode = [](qn_16Core& c) { return int(c.synPartGet(0, 0)->modeGet()); };
    auto cutoff = [](qn_16Core& c) { return int(c.synPartGet(0, 0)->controlChangeGet(74)); };
    const Case cases[] = {
        {73, 0.0f, coarse, 40},
        {73, 0.5f, coarse, 64},
        {73, 1.0f, coarse, 88},
        {3, 0.0f, keyShift, 40},
        {3, 0.5f, keyShift, 64},
        {3, 1.0f, keyShift, 88},
        {74, 1.0f, fine, 16383},
        {74, 0.0f, fine, 0},
        {66, 0.5f, rhythm, 1},
        {66, 0.74f, rhythm, 1},
        {66, 0.75f, rhythm, 2},
        {66, 0.0f, rhythm, 0},
        {75, 1.0f, bend, 24},
        {2, 1.0f, tune, 1000},
        {2, 0.0f, tune, -1000},
        {0, 0.5f, vol, 64},
        {88, 1.0f, mode, MMidPart::Mono},
        {88, 0.0f, mode, MMidPart::Poly},
        {81, 1.0f, cutoff, 127},
        {81, 7.0f, cutoff, 127},
        {81, -2.0f, cutoff, 0},
    };
    for (const Case& c : cases)
    {
        core->setParameter(c.index, c.v, false);
        EXPECT_EQ(c.read(*core), c.expected) << "parameter " << c.index << " = " << c.v;
    }
    // Out-of-range host values are stored clamped too.
    EXPECT_EQ(value(81), 0.0f);
}

TEST_F(Core, ChunkRoundTripAndRefusedChunks)
{
    core->setParameter(71, 0.25f, false);
    core->setParameter(88, 1.0f, false);
    std::vector<uint8_t> saved = state();

    auto fresh = std::make_unique<qn_16Core>(0, 91);
    EXPECT_TRUE(fresh->setState(saved.data(), 624));
    std::vector<uint8_t> again(624);
    fresh->getState(again.data());
    EXPECT_EQ(std::memcmp(saved.data(), again.data(), 624), 0);
    EXPECT_EQ(fresh->synPartGet(0, 0)->controlChangeGet(7), 32);

    std::vector<uint8_t> other = saved;
    setEntry(other, 71, 1.0f);
    for (int size : {623, 625})
    {
        EXPECT_FALSE(core->setState(other.data(), size));
        EXPECT_EQ(value(71), 0.25f);
    }
    platform::MessageSink::Drain();
    EXPECT_FALSE(core->setState(nullptr, 624));
    EXPECT_FALSE(core->setState(other.data(), 100));
    const auto messages = platform::MessageSink::Drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[1].text.find("100 bytes"), std::string::npos) << messages[1].text;

    // A path field without a terminator refuses the whole chunk.
    std::memset(other.data() + 364, 'a', 260);
    EXPECT_FALSE(core->setState(other.data(), 624));
    EXPECT_EQ(value(71), 0.25f);
}

TEST_F(Core, ChunkValuesAreClampedBeforeUse)
{
    std::vector<uint8_t> s = state();
    setEntry(s, 70, 5.0f);          // program
    setEntry(s, 0, -3.0f);          // master volume
    setEntry(s, 71, std::nanf("")); // not a number: the default
    ASSERT_TRUE(core->setState(s.data(), 624));
    EXPECT_EQ(part().programChangeGet(), 127);
    EXPECT_EQ(value(70), 1.0f);
    EXPECT_EQ(core->masterVolumeGet(0), 0);
    EXPECT_FLOAT_EQ(value(71), 100.0f / 127.0f);
}

TEST_F(Core, SoundFilesChosenThatCannotBeOpenedAreNamedWithTheReasonAndChangeNothing)
{
    const std::string good = tmp / "good.sf2";
    ASSERT_TRUE(
        tw::kit::writeBytes(good, tw::kit::simpleSoundFont(tw::kit::oneCycleSine(64), 0, 64, 60).build()));
    ASSERT_TRUE(core->setParameterChunk(16, const_cast<char*>(good.c_str())));
    core->setParameter(71, 0.25f, false);
    const std::vector<uint8_t> before = state();

    const std::vector<uint8_t> whole = tw::kit::simpleSoundFont(tw::kit::oneCycleSine(64), 0, 64, 60).build();
    ASSERT_TRUE(
        tw::kit::writeBytes(tmp / "cut.sf2", std::vector<uint8_t>(whole.begin(), whole.begin() + 40)));
    ASSERT_TRUE(tw::kit::writeBytes(tmp / "notes.txt",
                                    {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}));
    ASSERT_TRUE(tw::kit::writeBytes(tmp / "empty.sf2", {}));
    std::filesystem::create_directory(tmp.path() + "/folder.sf2");
    struct Case
    {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"gone.sf2", "no such file"},
        {"notes.txt", "not a SoundFont 2, SFP or DLS file"},
        {"cut.sf2", "damaged or cut short"},
        {"empty.sf2", "empty"},
        {"folder.sf2", "folder"},
    };
    for (const Case& c : cases)
    {
        const std::string path = tmp / c.name;
        core->prefGet().historySet(path.c_str());
        platform::MessageSink::Drain();
        EXPECT_FALSE(core->setParameterChunk(16, const_cast<char*>(path.c_str()))) << c.name;
        const auto messages = platform::MessageSink::Drain();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_NE(messages[0].text.find(path), std::string::npos) << messages[0].text;
        EXPECT_NE(messages[0].text.find(c.reason), std::string::npos) << messages[0].text;
        EXPECT_EQ(messages[0].text.find("qn-0:"), std::string::npos) << messages[0].text;
        EXPECT_EQ(messages[0].caption, "qn-0");
        EXPECT_EQ(state(), before) << c.name;
        // The file leaves the recent list; the one that plays stays.
        EXPECT_EQ(core->prefGet().historyCountGet(), 1) << c.name;
    }
}

TEST_F(Core, AStateWhoseSoundFileCannotBeOpenedIsKeptAndPlaysSilence)
{
    // A session saved with a sound file, reopened while the file is gone,
    // is a folder or is no sound file: every setting applies, the name is
    // kept for the host's next save, the user is told once, and the part is
    // silent until the file can be opened.
    const std::vector<uint8_t> font = tw::kit::simpleSoundFont(tw::kit::oneCycleSine(64), 0, 64, 60).build();
    ASSERT_TRUE(tw::kit::writeBytes(tmp / "notes.txt",
                                    {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}));
    std::filesystem::create_directory(tmp.path() + "/folder.sf2");
    struct Case
    {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"gone.sf2", "no such file"}, Case{"folder.sf2", "folder"},
                          Case{"notes.txt", "not a SoundFont 2, SFP or DLS file"}})
    {
        const std::string path = tmp / c.name;
        auto fresh = std::make_unique<qn_16Core>(0, 91);
        std::vector<uint8_t> saved = state();
        setEntry(saved, 0, 0.5f);   // master volume
        setEntry(saved, 71, 0.25f); // part volume
        setPath(saved, path);
        platform::MessageSink::Drain();
        EXPECT_TRUE(fresh->setState(saved.data(), 624)) << c.name;
        auto messages = platform::MessageSink::Drain();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_NE(messages[0].text.find(path), std::string::npos) << messages[0].text;
        EXPECT_NE(messages[0].text.find(c.reason), std::string::npos) << messages[0].text;
        EXPECT_EQ(fresh->masterVolumeGet(0), 64) << c.name;
        EXPECT_EQ(fresh->synPartGet(0, 0)->controlChangeGet(7), 32) << c.name;
        EXPECT_FALSE(fresh->reader(0)->isLoaded());
        EXPECT_TRUE(fresh->fileMissing());

        // The host's save gives the same bytes back, and the same state
        // loaded again is not reported again.
        std::vector<uint8_t> again(624);
        fresh->getState(again.data());
        EXPECT_EQ(again, saved) << c.name;
        EXPECT_TRUE(fresh->setState(saved.data(), 624));
        EXPECT_EQ(platform::MessageSink::PendingCount(), 0u) << c.name;

        // Silence, even with a note played.
        const uint8_t on[2] = {60, 100};
        MMidEvent e;
        e.status = 0x90;
        e.length = 2;
        e.data = on;
        fresh->channelMessageSet(&e);
        std::vector<float> out(512, 1.0f);
        float* o[1] = {out.data()};
        fresh->process(nullptr, o, 512);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == 0.0f; })) << c.name;
    }

    // The file comes back: the next load opens it, and so does choosing it.
    const std::string path = tmp / "gone.sf2";
    std::vector<uint8_t> saved = state();
    setPath(saved, path);
    EXPECT_TRUE(core->setState(saved.data(), 624));
    ASSERT_TRUE(tw::kit::writeBytes(path, font));
    EXPECT_TRUE(core->setState(saved.data(), 624));
    EXPECT_TRUE(core->reader(0)->isLoaded());
    EXPECT_FALSE(core->fileMissing());
    ASSERT_TRUE(core->setParameterChunk(16, nullptr));
    std::filesystem::rename(path, path + ".away");
    EXPECT_TRUE(core->setState(saved.data(), 624));
    std::filesystem::rename(path + ".away", path);
    EXPECT_TRUE(core->setParameterChunk(16, const_cast<char*>(path.c_str())));
    EXPECT_TRUE(core->reader(0)->isLoaded());
    EXPECT_EQ(state(), saved);
}

TEST_F(Core, OverlongPathIsRefusedWithAMessage)
{
    const std::string longPath = "/" + std::string(300, 'x');
    platform::MessageSink::Drain();
    EXPECT_FALSE(core->setParameterChunk(16, const_cast<char*>(longPath.c_str())));
    EXPECT_EQ(platform::MessageSink::PendingCount(), 1u);
    char path[260] = "junk";
    core->getParameterChunk(16, path);
    EXPECT_STREQ(path, "");
}

TEST_F(Core, EngineChangesAreMirroredWithoutTheHost)
{
    FakeEditor editor;
    core->setEditor(&editor);
    cc(7, 64);
    EXPECT_FLOAT_EQ(value(71), 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(editor.values[71], 64.0f / 127.0f);
    std::vector<uint8_t> s = state();
    EXPECT_FLOAT_EQ(entry(s, 71), 64.0f / 127.0f);
    EXPECT_GE(editor.midiFlashes, 1);

    // Pan mirrors only to the editor; record 72 stays an undefined record.
    cc(10, 100);
    EXPECT_FLOAT_EQ(editor.values[72], 100.0f / 127.0f);
    EXPECT_EQ(core->getParameterNormalized(72), 0.0f);

    part().useForRhythmPartSet(2, core->mapGet(0, 1));
    EXPECT_EQ(value(66), 1.0f);

    // Master settings reach the editor only.
    core->masterVolumeSet(0, 0);
    EXPECT_EQ(editor.values[0], 0.0f);
    EXPECT_EQ(value(0), 1.0f);
    core->setEditor(nullptr);
    const int flashes = editor.midiFlashes;
    cc(7, 10);
    EXPECT_EQ(editor.midiFlashes, flashes);
}

TEST_F(Core, IgnoreBankSelectKeepsTheBank)
{
    cc(0, 3);
    EXPECT_FLOAT_EQ(value(68), 3.0f / 127.0f);
    core->setParameter(9, 1.0f, false);
    cc(0, 5);
    EXPECT_EQ(part().controlChangeGet(0), 3);
    EXPECT_FLOAT_EQ(value(68), 3.0f / 127.0f);
    // The host's value is stored after the mirror, while the engine keeps
    // its bank.
    core->setParameter(68, 0.5f, false);
    EXPECT_EQ(part().controlChangeGet(0), 3);
    EXPECT_EQ(value(68), 0.5f);
}

TEST_F(Core, ProgramNamesWithAndWithoutAFile)
{
    char text[160];
    EXPECT_EQ(core->prgNameGet(0, 0, 0, 5, 0, text, 160), -1);
    EXPECT_STREQ(text, "5: -----");
    EXPECT_EQ(core->prgNameGet(0, 0, 0, 5, 3, text, 160), -1); // no such slot
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    ASSERT_TRUE(core->setParameterChunk(16, const_cast<char*>(qn::test::kGmSoundFont)));
    EXPECT_EQ(core->prgNameGet(0, 0, 0, 0, 0, text, 160), 0);
    EXPECT_EQ(std::string(text).rfind("0: ", 0), 0u);
    EXPECT_GT(std::strlen(text), 3u);
    EXPECT_EQ(core->prefGet().historyCountGet(), 1);
}

TEST_F(Core, ChangesWhileAudioRunsReachTheEngineAtBlockStartInOrder)
{
    core->audioRunningSet(true);
    ASSERT_TRUE(core->audioEnter()); // the audio thread is inside a host call
    core->setParameter(71, 0.25f, false);
    core->setParameterNormalized(71, 0.5f, false); // the latest value wins
    core->setParameter(68, 2.0f / 127.0f, false);
    EXPECT_EQ(value(71), 0.5f);                 // the table at once
    EXPECT_EQ(part().controlChangeGet(7), 100); // the engine not yet
    core->blockStart();
    EXPECT_EQ(part().controlChangeGet(7), 64);
    EXPECT_EQ(part().controlChangeGet(0), 2);
    core->setParameter(81, 1.0f, false);
    core->audioLeave();
    core->audioRunningSet(false);
    core->processingStopped(); // waiting changes apply when processing stops
    EXPECT_EQ(part().controlChangeGet(74), 127);
}

TEST_F(Core, SoundFileSwapsAtBlockStartAfterSilencingEveryVoice)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    char* path = const_cast<char*>(qn::test::kGmSoundFont);
    core->audioRunningSet(true);
    ASSERT_TRUE(core->audioEnter()); // the test plays the audio thread throughout
    ASSERT_TRUE(core->setParameterChunk(16, path));
    EXPECT_TRUE(core->fileChangePending());
    EXPECT_FALSE(core->reader(0)->isLoaded()); // not yet: the audio thread takes it
    core->blockStart();
    EXPECT_FALSE(core->fileChangePending());
    ASSERT_TRUE(core->reader(0)->isLoaded());

    // The part as a drum part: its notes play under the drum map's record.
    core->setParameter(66, 0.5f, false);
    core->blockStart();
    cc(36, 100, 0x90);
    cc(42, 100, 0x90);
    render();
    ASSERT_GE(core->numPlayVoicesGet(), 1);
    bool drumVoice = false;
    for (int i = 0; i < core->playingList().count(); ++i)
        drumVoice |= core->voice(core->playingList().at(i))->ownerGet() != &part().info;
    ASSERT_TRUE(drumVoice);

    // A second file (the same one again) is posted; the voices keep playing
    // from the old image until the next block starts.
    ASSERT_TRUE(core->setParameterChunk(16, path));
    MWtblReader* old = core->reader(0);
    EXPECT_EQ(core->numPlayVoicesGet() + core->numReleaseVoicesGet() > 0, true);
    core->blockStart();
    EXPECT_NE(core->reader(0), old);
    EXPECT_EQ(core->numPlayVoicesGet(), 0);
    EXPECT_EQ(core->numReleaseVoicesGet(), 0);
    render(1024); // plays only the faded tails from the ring
    core->reapRetired();
    render(1024);

    // A file posted twice before the audio thread runs: the first is freed
    // unused, the second is taken.
    ASSERT_TRUE(core->setParameterChunk(16, path));
    ASSERT_TRUE(core->setParameterChunk(16, nullptr));
    core->blockStart();
    EXPECT_FALSE(core->reader(0)->isLoaded());
    core->audioLeave();
}

TEST_F(Core, ChangesReachTheEngineWhileTheHostMakesNoProcessCall)
{
    // Resumed, but the host has not called process for a while (its
    // transport stopped): the GUI side applies what waits.
    core->audioRunningSet(true);
    core->setParameter(70, 9.0f / 127.0f, false);
    EXPECT_EQ(part().programChangeGet(), 9);
    // While the audio thread is inside a call, a change waits for its block.
    core->setParameter(71, 0.5f, false);
    ASSERT_TRUE(core->audioEnter());
    core->setParameter(71, 0.25f, false);
    core->idleApply();
    EXPECT_EQ(part().controlChangeGet(7), 64);
    core->blockStart();
    EXPECT_EQ(part().controlChangeGet(7), 32);
    core->audioLeave();
}

} // namespace
