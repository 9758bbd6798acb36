// The Windows forms of the preset scan, preset saving and the preferences
// location, run over the Windows-directory stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "synth/plugin/pluginCore.h"
#include "synth/plugin/qn_16Pref.h"
#include "synth/win/WinDirectory.h"
#include "synth/win/qn_16WinForms.h"
#include "tests/synth/plugin/TestFolders.h"

namespace fs = std::filesystem;
using qn::test::readBytes;
using qn::test::TempFolder;

namespace
{

// Gives each test two separate temporary folders, one standing in for the Windows directory and
// one as the current folder, so a test can tell which of them a file landed in.
class WinForms : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qn::win::windowsDirectorySet(windows.path().c_str());
        qn::platformFormsSet(&qn::win::windowsForms());
        oldCwd = fs::current_path();
        fs::current_path(cwd.path());
    }
    void TearDown() override
    {
        // The current folder, the forms and the Windows directory outlive the fixture object, so
        // all three are put back here, before the folder members are destroyed.
        fs::current_path(oldCwd);
        qn::platformFormsSet(nullptr);
        qn::win::windowsDirectorySet(nullptr);
    }
    TempFolder windows;
    TempFolder cwd;
    fs::path oldCwd;
};

class SmallCore : public pluginCore
{
  public:
    SmallCore() : pluginCore(0, 2, 1000)
    {
        addParameter(0, "gain", 9, 0.0f, 1.0f, 0.5f, false, 0);
        addParameter(1, "mix", 9, 0.0f, 1.0f, 0.25f, false, 0);
    }
};

TEST_F(WinForms, PreferencesLiveInTheWindowsDirectoryAndAreOverwritten)
{
    char path[260];
    ASSERT_EQ(qn::win::prefFileSpecSet(path, "qn-0"), 0);
    EXPECT_EQ(std::string(path), windows.path() + "/qn-0.dat");

    {
        qn_16Pref p("qn-0", 1);
        p.historySet("C:\\Sounds\\a.sf2");
    }
    // The scope above has ended the first object, so the size is read from what it left on disk.
    ASSERT_EQ(readBytes(windows / "qn-0.dat").size(), 1608u);
    {
        qn_16Pref p("qn-0", 1);
        EXPECT_TRUE(p.loadedGet());
        p.historySet("C:\\Sounds\\b.sf2"); // a second save replaces the file
    }
    qn_16Pref p("qn-0", 1);
    // Two entries: a.sf2 came back from the file when the second object loaded it, and b.sf2 was
    // added before the file was replaced.
    EXPECT_EQ(p.historyCountGet(), 2);
    EXPECT_FALSE(fs::exists(cwd / "qn-0.dat"));
}

TEST_F(WinForms, WithoutAWindowsDirectoryNothingIsLoadedOrSaved)
{
    qn::win::windowsDirectorySet("");
    char path[260] = "x";
    EXPECT_EQ(qn::win::prefFileSpecSet(path, "qn-0"), -1);
    qn_16Pref p("qn-0", 1);
    p.historySet("/a.sf2");
    // The history still works in memory, though neither folder receives a file.
    EXPECT_EQ(p.historyCountGet(), 1);
    EXPECT_TRUE(fs::is_empty(windows.path()));
    EXPECT_TRUE(fs::is_empty(cwd.path()));

    // A Windows directory whose file name would not fit is refused too.
    const std::string deep = "/" + std::string(255, 'd');
    // The directory is 256 characters and "/qn-0.dat" adds 9, making 265, more than the 260 bytes
    // of path.
    qn::win::windowsDirectorySet(deep.c_str());
    EXPECT_EQ(qn::win::prefFileSpecSet(path, "qn-0"), -1);
}

TEST_F(WinForms, PresetsSaveIntoTheCurrentFolderAndScanReadsNothing)
{
    SmallCore core;
    EXPECT_TRUE(core.savePreset("/any/folder/", "Lead"));
    // The folder passed in plays no part: the preset lands in the current folder.
    EXPECT_TRUE(fs::exists(cwd / "Lead.pre"));
    EXPECT_EQ(core.getNumPresets(), 1);
    EXPECT_FALSE(core.savePreset("/any/folder/", "Lead")); // existing: refreshed only
    EXPECT_FALSE(core.savePreset("/any/folder/", ""));
    EXPECT_FALSE(core.savePreset("/any/folder/", "../Up"));
    // Where "../Up" would have landed, one level above the current folder.
    EXPECT_FALSE(fs::exists(fs::path(cwd.path()).parent_path() / "Up.pre"));

    char folder[] = "./";
    // "./" does hold Lead.pre by now, so a result of 0 and an unchanged count show that the scan
    // passed it by.
    EXPECT_EQ(core.slurpDirectory(folder, nullptr), 0);
    EXPECT_EQ(core.getNumPresets(), 1);
}

} // namespace
