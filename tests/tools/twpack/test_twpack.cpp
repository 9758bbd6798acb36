#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/ResourcePacker.h"
#include "platform/win/ResourceTable.h"
#include "platform/win/Resources.h"
#include "tests/platform/win/TempDir.h"
#include "project/app/ProjectScramble.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tools/twpack/ProjectPacker.h"

namespace {

using platform::ResourceType;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class PackTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    project = Bytes("project stream \x01\x03\x05 with odd bytes and more text");
    WriteAll(dir / "song.twp", project);
  }
  TempDir dir;
  std::vector<uint8_t> project;
};

TEST_F(PackTest, PackedPluginCarriesTheScrambledProjectAndStillLoads) {
  std::string error;
  const std::string out = dir / "Song.so";
  ASSERT_TRUE(tw::PackProject(TWPACK_PROBE, dir / "song.twp", out, error)) << error;

  platform::ResourceTable table;
  ASSERT_EQ(platform::LoadResourceTableFromFile(out, table, error), platform::ResourceLoad::Loaded) << error;
  const platform::ResourceEntry* e = table.Find(ResourceType::Named("TW1"), 165);
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> stored(e->data.begin(), e->data.end());
  EXPECT_NE(stored, project);
  tw::UnscrambleProject(stored.data(), stored.size());
  EXPECT_EQ(stored, project);

  std::vector<uint8_t> back;
  ASSERT_TRUE(tw::ReadPackedProject(out, back, error)) << error;
  EXPECT_EQ(back, project);

  void* lib = dlopen(out.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto fn = reinterpret_cast<int (*)()>(dlsym(lib, "twpack_probe"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  dlclose(lib);
}

TEST_F(PackTest, RepackingReplacesTheProjectAndKeepsOtherResources) {
  // A plug-in that already carries a string and an old project.
  platform::ResourceTableWriter w;
  w.AddString(7, "keep me");
  const std::vector<uint8_t> old = Bytes("old project");
  w.Add(ResourceType::Named("tw1"), 165, old);
  const std::vector<uint8_t> table = w.Encode();
  std::string error;
  const std::string base = dir / "base.so";
  ASSERT_TRUE(platform::PackResources(TWPACK_PROBE, table, base, error)) << error;

  const std::string out = dir / "out.so";
  ASSERT_TRUE(tw::PackProject(base, dir / "song.twp", out, error)) << error;
  platform::ResourceTable read;
  ASSERT_EQ(platform::LoadResourceTableFromFile(out, read, error), platform::ResourceLoad::Loaded);
  EXPECT_EQ(read.Entries().size(), 2u);
  EXPECT_EQ(platform::FindString(read, 7).value_or(""), "keep me");
  std::vector<uint8_t> back;
  ASSERT_TRUE(tw::ReadPackedProject(out, back, error)) << error;
  EXPECT_EQ(back, project);
}

TEST_F(PackTest, FailuresSayWhyAndLeaveTheOutputAlone) {
  const std::string out = dir / "out.so";
  WriteAll(out, Bytes("previous"));
  WriteAll(dir / "notelf.so", Bytes("this is not an ELF file at all, just text"));
  WriteAll(dir / "empty.twp", {});
  struct Case {
    std::string plugin, project, needle;
  };
  const Case cases[] = {
      {dir / "notelf.so", dir / "song.twp", "notelf.so"},
      {TWPACK_PROBE, dir / "missing.twp", "cannot open"},
      {TWPACK_PROBE, dir / "empty.twp", "empty"},
      {dir / "missing.so", dir / "song.twp", "missing.so"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(tw::PackProject(c.plugin, c.project, out, error)) << c.plugin << " " << c.project;
    EXPECT_NE(error.find(c.needle), std::string::npos) << error;
    EXPECT_EQ(ReadAll(out), Bytes("previous"));
  }
  std::vector<uint8_t> back;
  std::string error;
  EXPECT_FALSE(tw::ReadPackedProject(TWPACK_PROBE, back, error));
  EXPECT_NE(error.find("no resources"), std::string::npos) << error;
}

int RunTool(const std::string& args) {
  const std::string cmd = std::string(TWPACK_EXE) + " " + args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the tool, expects its exit status, returns what it wrote to stderr.
std::string RunToolErr(const std::string& args, int expected) {
  TempDir tmp;
  const std::string err = tmp / "err.txt";
  const std::string cmd = std::string(TWPACK_EXE) + " " + args + " 2>'" + err + "' >/dev/null";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expected) << args;
  const std::vector<uint8_t> text = ReadAll(err);
  return std::string(text.begin(), text.end());
}

TEST_F(PackTest, CommandLine) {
  // The tool loads the project as the plug-in will, so it needs a real one.
  const std::vector<uint8_t> real = tw::test::PassThroughProject();
  WriteAll(dir / "thru.twp", real);
  const std::string out = dir / "Cli.so";
  EXPECT_EQ(RunTool("'" + dir / "thru.twp" + "' --plugin " + TWPACK_PROBE + " --out '" + out + "'"), 0);
  std::vector<uint8_t> back;
  std::string error;
  ASSERT_TRUE(tw::ReadPackedProject(out, back, error)) << error;
  EXPECT_EQ(back, real);

  // A project the plug-in refuses is not packed: cut short (with the
  // loader's reason), or not a project at all (said so, not taken for a
  // project of a newer version). The output stays.
  WriteAll(dir / "cut.twp", std::vector<uint8_t>(real.begin(), real.begin() + real.size() / 2));
  const std::pair<const char*, const char*> refused[] = {
      {"cut.twp", "cannot load this project: Project could not be read"}, {"song.twp", "this is not a tw_vst project"}};
  for (const auto& [bad, reason] : refused) {
    WriteAll(out, Bytes("previous"));
    const std::string text = RunToolErr("'" + dir / bad + "' --plugin " + TWPACK_PROBE + " --out '" + out + "'", 1);
    EXPECT_NE(text.find(reason), std::string::npos) << text;
    EXPECT_EQ(text.find("newer version"), std::string::npos) << text;
    EXPECT_EQ(ReadAll(out), Bytes("previous")) << bad;
  }

  // --help prints the usage on stdout and writes nothing, whatever else
  // was given.
  WriteAll(out, Bytes("previous"));
  const std::string cmd =
      std::string(TWPACK_EXE) + " '" + dir / "thru.twp" + "' --out '" + out + "' --help >'" + dir / "help.txt" + "'";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::vector<uint8_t> help = ReadAll(dir / "help.txt");
  EXPECT_EQ(std::string(help.begin(), help.end()).rfind("usage: twpack PROJECT --out NAME.so", 0), 0u);
  EXPECT_EQ(ReadAll(out), Bytes("previous"));

  EXPECT_EQ(RunTool("'" + dir / "song.twp" + "' --plugin " + TWPACK_PROBE), 2) << "no --out";
  EXPECT_EQ(RunTool("--bogus"), 2);
  EXPECT_EQ(RunTool("'" + dir / "missing.twp" + "' --plugin " + TWPACK_PROBE + " --out '" + out + "'"), 1);
}

// The project's panels use the skin "default": packed where no skins
// folder lies beside the output, twpack warns and names the folder it
// looked for; with the skin there it says nothing.
TEST_F(PackTest, WarnsWhenTheProjectsSkinIsNotBesideThePackedPlugin) {
  WriteAll(dir / "thru.twp", tw::test::PassThroughProject());
  auto pack = [&](const std::string& out) {
    const std::string cmd = std::string(TWPACK_EXE) + " '" + dir / "thru.twp" + "' --plugin " + TWPACK_PROBE +
                            " --out '" + out + "' 2>'" + dir / "err.txt" + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::vector<uint8_t> err = ReadAll(dir / "err.txt");
    return std::string(err.begin(), err.end());
  };
  const std::string warned = pack(dir / "Bare.so");
  EXPECT_NE(warned.find("warning: the skin \"default\" is not beside the packed plug-in (" + dir.path() +
                        "/skins/default/ is missing)"),
            std::string::npos)
      << warned;
  std::filesystem::create_directories(dir / "skins/default");
  EXPECT_EQ(pack(dir / "Skinned.so"), "");
}

}  // namespace

namespace {

// twpack plays the project for a block before packing and reports what the
// plug-in mended: here an "Inverter" stored with its first pin only, and
// two wires between two inputs. The project is still packed as given.
TEST_F(PackTest, ReportsWhatThePluginMendsAndStillPacks) {
  tw::test::PassThroughSpec spec;
  spec.moreModules = [](tw::kit::ProjectStreamWriter& w) {
    tw::kit::ModuleSpec cut;
    cut.typeId = "Inverter";
    cut.title = "Cut";
    tw::kit::PinSpec first;
    first.value = "1";
    cut.pins = {first};
    w.WriteModule(cut);
    // Two inverters whose first inputs are wired to each other both ways:
    // A's input lists wire 1 (A to B, B's input written in place, listing
    // wire 1 and wire 2 from B to A) and then wire 2.
    tw::kit::ModuleSpec a;
    a.typeId = "Inverter";
    a.title = "A";
    w.BeginModule(a);
    w.Count(1);
    const uint32_t pinA = w.NewObject("CPlug2", 2);
    w.I16(0);
    w.Text("0");
    w.Count(2);
    const uint32_t wire1 = w.NewObject("CLine2", 1);
    w.Text("Line");
    w.Ref(pinA);
    const uint32_t pinB = w.NewObject("CPlug2", 2);
    w.I16(0);
    w.Text("0");
    w.Count(2);
    w.Ref(wire1);
    const uint32_t wire2 = w.NewObject("CLine2", 1);
    w.Text("Line");
    w.Ref(pinB);
    w.Ref(pinA);
    const std::vector<uint32_t> wires = {wire1, wire2};
    w.Ref(wires[1]);
    w.EndModule(a);
    tw::kit::ModuleSpec b = a;
    b.title = "B";
    w.BeginModule(b);
    w.Count(1);
    w.Ref(pinB);
    w.EndModule(b);
    return wires;
  };
  const std::vector<uint8_t> project = tw::test::PassThroughProject(spec);
  WriteAll(dir / "mended.twp", project);
  const std::string out = dir / "Mended.so";
  const std::string said =
      RunToolErr("'" + dir / "mended.twp" + "' --plugin " + TWPACK_PROBE + " --out '" + out + "'", 0);
  EXPECT_NE(said.find("the plug-in says: The project was mended while loading:"), std::string::npos) << said;
  EXPECT_NE(said.find("Module 'Cut' (Inverter): pin 1"), std::string::npos) << said;
  EXPECT_NE(said.find("a wire joining two inputs (Module 'A' (Inverter)"), std::string::npos) << said;
  std::vector<uint8_t> back;
  std::string error;
  ASSERT_TRUE(tw::ReadPackedProject(out, back, error)) << error;
  EXPECT_EQ(back, project);
}

}  // namespace
