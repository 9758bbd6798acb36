// Preferences: the 1608-byte record, the recent-files list and damaged or
// missing files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/MessageSink.h"
#include "synth/plugin/qn_16Pref.h"
#include "tests/synth/plugin/TestFolders.h"

using qn::test::readBytes;
using qn::test::ScopedEnv;
using qn::test::TempFolder;
using qn::test::writeBytes;

namespace
{

// Checks qn_16Pref through its list calls and through the raw bytes of the file behind it. The
// fixture points XDG_CONFIG_HOME at a temporary folder, so objects made with "qn-0" share one
// qn-0.dat there. An object loads that file when it is constructed, so a test that needs given
// contents writes them first, using record() for the layout. Changes reach the file during the
// call that makes them, and list() or a second object then shows the result.
class Prefs : public ::testing::Test
{
  protected:
    void SetUp() override { platform::MessageSink::SetEchoToStderr(false); }
    void TearDown() override { platform::MessageSink::Drain(); }
    TempFolder tmp;
    // Must stay below tmp: members are initialised in declaration order, and this one reads
    // tmp.path().
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.path()};
    std::string file() const { return tmp / "qn-0.dat"; }

    static std::vector<std::string> list(qn_16Pref& p)
    {
        std::vector<std::string> out;
        for (int i = 0; i < p.historyCountGet(); ++i)
        {
            char t[260];
            p.historyNameGet(i, t, 259);
            out.push_back(t);
        }
        return out;
    }
    // Lays out a record: the word at 0, the count at 304 and 260-byte names from 308, so five
    // names end at 308 + 5 * 260 = 1608. The count is independent of names, which lets a case make
    // them disagree. Nothing is bounds-checked here, so pass at most five names of at most 260
    // bytes.
    static std::vector<uint8_t> record(int32_t word, int32_t count, const std::vector<std::string>& names)
    {
        std::vector<uint8_t> r(1608, 0);
        std::memcpy(r.data(), &word, 4);
        std::memcpy(r.data() + 304, &count, 4);
        for (size_t i = 0; i < names.size(); ++i)
            std::memcpy(r.data() + 308 + 260 * i, names[i].data(), names[i].size());
        return r;
    }
};

TEST_F(Prefs, RecentListKeepsFiveNewestFirstAndMovesRepeats)
{
    qn_16Pref p("qn-0", 1);
    EXPECT_FALSE(p.loadedGet());
    EXPECT_TRUE(list(p).empty());
    // The second "A" moves to the front instead of being added again: A, then B A, then C B A,
    // then A C B.
    for (const char* f : {"A", "B", "C", "A"})
        p.historySet(f);
    EXPECT_EQ(list(p), (std::vector<std::string>{"A", "C", "B"}));
    for (const char* f : {"1", "2", "3", "4", "5", "6"})
        p.historySet(f);
    EXPECT_EQ(list(p), (std::vector<std::string>{"6", "5", "4", "3", "2"}));
    p.historyDelete("4");
    EXPECT_EQ(list(p), (std::vector<std::string>{"6", "5", "3", "2"}));
    // The index form replaces an entry in place. With "4" gone, index 1 holds "5", which becomes
    // "X" while the others stay put.
    p.historySet(1, "X");
    EXPECT_EQ(list(p), (std::vector<std::string>{"6", "X", "3", "2"}));
    char t[260] = "junk";
    p.historyNameGet(5, t, 259);
    EXPECT_STREQ(t, "");

    // The file holds exactly the record, and a new object reads it back.
    ASSERT_EQ(readBytes(file()).size(), 1608u);
    // p is still alive, so what is read here was written by its calls and not by its destructor.
    qn_16Pref again("qn-0", 1);
    EXPECT_TRUE(again.loadedGet());
    EXPECT_EQ(list(again), (std::vector<std::string>{"6", "X", "3", "2"}));
    EXPECT_EQ(std::memcmp(again.recordGet(), p.recordGet(), 1608), 0);
}

TEST_F(Prefs, ReservedBytesSurviveAndDeleteOfUnknownStillRewrites)
{
    std::vector<uint8_t> r = record(0, 1, {"/snd/a.sf2"});
    for (int i = 4; i < 304; ++i)
        r[i] = static_cast<uint8_t>(i * 7);
    writeBytes(file(), r);
    qn_16Pref p("qn-0", 1);
    ASSERT_TRUE(p.loadedGet());
    // With the file gone, bytes 4 to 303 of the rewritten one can come only from the object's own
    // copy.
    std::filesystem::remove(file());
    p.historyDelete("/not/listed.sf2");
    std::vector<uint8_t> back = readBytes(file());
    ASSERT_EQ(back.size(), 1608u);
    EXPECT_TRUE(std::equal(r.begin() + 4, r.begin() + 304, back.begin() + 4));
    EXPECT_EQ(list(p), (std::vector<std::string>{"/snd/a.sf2"}));
}

TEST_F(Prefs, DamagedFilesGiveAnEmptyList)
{
    std::vector<uint8_t> noEnd = record(0, 1, {});
    // Fills bytes 308 to 567, so the first zero is in the next entry, outside this name.
    std::memset(noEnd.data() + 308, 'x', 260); // listed entry without a terminator
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"1607 bytes",
         [&]
         {
             auto v = record(0, 1, {"a"});
             v.pop_back();
             return v;
         }()},
        {"1609 bytes",
         [&]
         {
             auto v = record(0, 1, {"a"});
             v.push_back(0);
             return v;
         }()},
        {"first word 1", record(1, 1, {"a"})},
        {"count 6", record(0, 6, {"a", "b", "c", "d", "e"})},
        {"count -1", record(0, -1, {"a"})},
        {"name without terminator", noEnd},
        {"empty file", {}},
    };
    for (const auto& c : cases)
    {
        writeBytes(file(), c.bytes);
        qn_16Pref p("qn-0", 1);
        EXPECT_FALSE(p.loadedGet()) << c.what;
        EXPECT_EQ(p.historyCountGet(), 0) << c.what;
        p.historySet("/new.sf2"); // overwrites the damaged file
        EXPECT_EQ(readBytes(file()).size(), 1608u) << c.what;
    }
    // An unlisted entry's junk is cleared on load.
    std::vector<uint8_t> junk = record(0, 1, {"ok"});
    std::memset(junk.data() + 308 + 260, 'j', 260);
    writeBytes(file(), junk);
    qn_16Pref p("qn-0", 1);
    char t[261] = {};
    p.historyGet(1, t);
    EXPECT_EQ(t[0], 0);
}

TEST_F(Prefs, TwoInstancesKeepEachOthersEntries)
{
    qn_16Pref a("qn-0", 1);
    // Both objects load before either one saves, so b starts without "/a.sf2". Its save must merge
    // what a has written since, or c would find only "/b.sf2".
    qn_16Pref b("qn-0", 1);
    a.historySet("/a.sf2");
    b.historySet("/b.sf2");
    qn_16Pref c("qn-0", 1);
    EXPECT_EQ(list(c), (std::vector<std::string>{"/b.sf2", "/a.sf2"}));
}

TEST_F(Prefs, PathsLongerThanAnEntryAreRefused)
{
    qn_16Pref p("qn-0", 1);
    p.historySet("/short.sf2");
    const std::string longPath = "/" + std::string(300, 'p');
    p.historySet(longPath.c_str());
    // The index form has to refuse too, otherwise it would replace "/short.sf2" at index 0.
    p.historySet(0, longPath.c_str());
    EXPECT_EQ(list(p), (std::vector<std::string>{"/short.sf2"}));
    EXPECT_GE(platform::MessageSink::PendingCount(), 1u);
}

TEST_F(Prefs, NoPreferencesFolderMeansNothingIsWritten)
{
    ScopedEnv noConfig("XDG_CONFIG_HOME", "");
    // A relative HOME must not serve as a base: using it would create "relative" under the working
    // directory, which the last check looks for.
    ScopedEnv noHome("HOME", "relative/home");
    qn_16Pref p("qn-0", 1);
    p.historySet("/x.sf2");
    EXPECT_EQ(p.historyCountGet(), 1); // kept in memory only
    EXPECT_FALSE(std::filesystem::exists("relative"));
}

} // namespace
