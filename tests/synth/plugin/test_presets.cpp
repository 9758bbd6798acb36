// Framework presets: ".pre" files saved, scanned, read, loaded, stepped and
// deleted inside a temporary preset folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "synth/plugin/pluginCore.h"
#include "tests/synth/plugin/TestFolders.h"

namespace fs = std::filesystem;
using qn::test::ScopedEnv;
using qn::test::TempFolder;

namespace
{

// Runs pluginCore's preset calls against real files under a temporary XDG_DATA_HOME. Presets enter
// a core's list in two ways: savePreset writes a file and adds an entry, while slurpDirectory
// builds entries from files already on disk. loadPreset then copies an entry's values into the
// three parameters that PresetCore declares. The first savePreset only creates the folder, so
// tests that save start with a throwaway call, while tests that scan let writeFile create the
// folders.
class PresetCore : public pluginCore
{
  public:
    // The 3 and the 1000 come back in the header of each saved file, as in "Lead:1000:3:". A
    // change here, or to the parameters below, changes the exact text that the first test expects.
    PresetCore() : pluginCore(0, 3, 1000)
    {
        addParameter(0, "gain", 9, 0.0f, 1.0f, 0.5f, false, 0);
        addParameter(1, "a:b", 9, 0.0f, 10.0f, 2.0f, false, 0);
        addParameter(2, "text", 28, 0.0f, 1.0f, 0.0f, false, 16);
    }
};

class Presets : public ::testing::Test
{
  protected:
    TempFolder tmp;
    ScopedEnv data{"XDG_DATA_HOME", tmp.path()};
    // The trailing slash matters, because tests append file names directly to this string.
    std::string folder() const { return tmp.path() + "/Velmora Audio/qn-0/"; }
    void writeFile(const std::string& path, const std::string& content)
    {
        fs::create_directories(fs::path(path).parent_path());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before a scan starts.
        std::ofstream(path) << content;
    }
};

std::string slurpText(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(Presets, FirstSaveCreatesTheFolderThenSavesAndRefreshes)
{
    PresetCore core;
    EXPECT_FALSE(core.savePreset("qn-0", "Lead")); // folder created, nothing written
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_FALSE(fs::exists(folder() + "Lead.pre"));

    core.setParameter(0, 0.25f, false);
    EXPECT_TRUE(core.savePreset("qn-0", "Lead"));
    ASSERT_EQ(core.getNumPresets(), 1);
    // After the header, each line holds index, name, type, size and value, each closed by a colon.
    // As the colon separates fields, the name "a:b" is stored as "a-b". The empty text parameter
    // leaves an empty value, hence the "::".
    EXPECT_EQ(slurpText(folder() + "Lead.pre"),
              "Lead:1000:3:\n0:gain:9:4:0.250000:\n1:a-b:9:4:2.000000:\n2:text:28:16::\n");

    core.setParameter(0, 0.75f, false);
    // False here means that no entry was added, not that the save failed: loading the preset below
    // gives 0.75, not the 0.25 saved first.
    EXPECT_FALSE(core.savePreset("qn-0", "Lead")); // existing: values refreshed only
    EXPECT_EQ(core.getNumPresets(), 1);
    // Moves the parameter away from 0.75, so that only the load can bring that value back.
    core.setParameter(0, 0.0f, false);
    core.loadPreset(0);
    EXPECT_EQ(core.getParameter(4, 0, nullptr), 0.75f);
    EXPECT_EQ(core.getCurrentPresetIndex(), 0);
    char name[24];
    core.getCurrentPresetName(name);
    EXPECT_STREQ(name, "Lead");
}

TEST_F(Presets, SavingOverAPresetReplacesTheFileWholeNeverInPlace)
{
    PresetCore core;
    core.savePreset("qn-0", "init"); // creates the folder
    core.setParameter(0, 0.25f, false);
    ASSERT_TRUE(core.savePreset("qn-0", "Pad"));
    const std::string before = slurpText(folder() + "Pad.pre");
    // A second name for the old file: a write in place would change it too.
    fs::create_hard_link(folder() + "Pad.pre", tmp.path() + "/old.pre");
    core.setParameter(0, 0.75f, false);
    // The result is left unchecked because saving over an existing preset returns false even when
    // the file is replaced.
    core.savePreset("qn-0", "Pad");
    EXPECT_EQ(slurpText(tmp.path() + "/old.pre"), before);
    EXPECT_NE(slurpText(folder() + "Pad.pre"), before);
    EXPECT_NE(slurpText(folder() + "Pad.pre").find("0.750000"), std::string::npos);
    // No temporary file is left behind.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(folder()))
        entries += e.path().extension() != ".pre";
    EXPECT_EQ(entries, 0);
}

TEST_F(Presets, NamesCannotReachOutsideThePresetFolder)
{
    PresetCore core;
    // Without this call the first bad name would get its false from the missing folder, whatever
    // the name check did.
    core.savePreset("qn-0", "first"); // creates the folder
    for (const char* bad : {"../escape", "sub/name", "/tmp/abs", "..", "", "a\\b"})
    {
        EXPECT_FALSE(core.savePreset("qn-0", bad)) << bad;
    }
    EXPECT_FALSE(core.savePreset("qn-0", nullptr));
    // This is where "../escape" would land if it were simply appended to the preset folder.
    EXPECT_FALSE(fs::exists(tmp.path() + "/Velmora Audio/escape.pre"));
    EXPECT_EQ(core.getNumPresets(), 0);
    // A name so long that the file name would not fit is refused, not cut.
    EXPECT_FALSE(core.savePreset("qn-0", std::string(400, 'n').c_str()));
}

TEST_F(Presets, ScanReadsSubfoldersAndCountsEveryPreEntry)
{
    // Only two of the three parameters are listed, and the 20 lies above the second one's maximum
    // of 10.
    writeFile(folder() + "Pad.pre", "Pad:1000:2:\n0:gain:9:4:0.125000:\n1:a-b:9:4:20.000000:\n");
    writeFile(folder() + "Bass/Sub.pre", "Sub:1000:1:\n0:gain:9:4:0.5:\n");
    writeFile(folder() + "x.pre.txt", "x:1000:0:\n");
    writeFile(folder() + ".hidden/No.pre", "No:1000:0:\n");
    writeFile(folder() + "readme.txt", "not a preset");
    PresetCore core;
    // slurpDirectory is given a writable buffer, so the path is kept in a named string.
    std::string f = folder();
    // The result is not the number of presets: it is 3 here, while two entries are added.
    EXPECT_EQ(core.slurpDirectory(f.data(), nullptr), 3);
    ASSERT_EQ(core.getNumPresets(), 2);
    char parent[24];
    core.getPresetParent("Sub", parent);
    EXPECT_STREQ(parent, "Bass");
    core.getPresetParent("Pad", parent);
    EXPECT_STREQ(parent, "");

    // Looked up by name because directory order is not guaranteed.
    const int pad = core.findPreset("Pad");
    core.loadPreset(pad);
    EXPECT_EQ(core.getParameter(4, 0, nullptr), 0.125f);
    EXPECT_EQ(core.getParameter(4, 1, nullptr), 10.0f); // 20 clamped to the max

    // Stepping wraps both ways.
    core.loadPreset(1);
    core.nextPreset();
    EXPECT_EQ(core.getCurrentPresetIndex(), 0);
    core.prevPreset();
    EXPECT_EQ(core.getCurrentPresetIndex(), 1);

    char missing[] = "/no/such/folder/";
    EXPECT_EQ(core.slurpDirectory(missing, nullptr), 0);
}

TEST_F(Presets, DamagedFilesAddNothingOrKeepDefaults)
{
    writeFile(folder() + "NoFields.pre", "no colons here\n");
    writeFile(folder() + "Empty.pre", "");
    // The header claims two billion parameters but two lines follow, and the second has no value
    // field. The preset still loads with what is there.
    writeFile(folder() + "Huge.pre", "Huge:1000:2000000000:\n0:gain:9:4:0.9:\n1:short\n");
    PresetCore core;
    std::string f = folder();
    EXPECT_EQ(core.slurpDirectory(f.data(), nullptr), 3);
    ASSERT_EQ(core.getNumPresets(), 1);
    // Starts from 7 so that the 2 expected below must be set by the load and cannot be a value
    // left untouched.
    core.setParameter(1, 7.0f, false);
    core.loadPreset(0);
    EXPECT_FLOAT_EQ(core.getParameter(4, 0, nullptr), 0.9f);
    EXPECT_EQ(core.getParameter(4, 1, nullptr), 2.0f); // short line: the default
}

TEST_F(Presets, DeleteRemovesFileAndEntry)
{
    PresetCore core;
    core.savePreset("qn-0", "init");
    ASSERT_TRUE(core.savePreset("qn-0", "One"));
    ASSERT_TRUE(core.savePreset("qn-0", "Two"));
    // Unlike savePreset, this returns a status: 0 for deleted and -1 for an unknown name.
    EXPECT_EQ(core.deletePreset("qn-0", "Nope"), -1);
    EXPECT_EQ(core.deletePreset("qn-0", "One"), 0);
    EXPECT_FALSE(fs::exists(folder() + "One.pre"));
    ASSERT_EQ(core.getNumPresets(), 1);
    char name[24];
    // "Two" has moved from index 1 to 0, so indexes obtained before a delete may no longer fit.
    core.getPresetName(0, name);
    EXPECT_STREQ(name, "Two");
    // An index past the end overwrites the buffer, which still holds "Two", with an empty string.
    core.getPresetName(5, name);
    EXPECT_STREQ(name, "");
}

} // namespace
