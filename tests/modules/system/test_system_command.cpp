// "OS Command": one start per rising crossing of 3.33 V (with the logic
// hysteresis), the command split into an argument vector and started by a
// worker with posix_spawnp in the plug-in's folder, never by the audio
// thread, and the host's current folder left alone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "modules/system/ug_system_command.h"
#include "platform/win/MessageSink.h"
#include "platform/win/Module.h"
#include "tests/modules/Interposers.h"
#include "tests/modules/display/MeterTestFixture.h"

namespace {

using namespace tw::test::mt;
using tw::test::Graph;
namespace fs = std::filesystem;

// A fresh folder for the commands' marker files.
struct TempFolder {
  // mkdtemp replaces the six X in place and creates the folder, so it needs a writable buffer;
  // each test gets a folder of its own.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tw_oscmd_XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  // Removes the markers as well, so they must be read before this runs. The tests declare the
  // folder ahead of the graph, which is therefore destroyed first.
  ~TempFolder() { fs::remove_all(path); }
  fs::path path;
};

// A file that does not exist yet gives 0, so the count can be polled before the command has
// written anything.
size_t LineCount(const fs::path& file) {
  std::ifstream in(file);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// Waits (up to 10 s) until the condition holds.
template <class F>
bool WaitFor(F condition) {
  // The condition is evaluated again for the result, so it must be repeatable and free of side
  // effects.
  for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return condition();
}

struct CommandGraph {
  explicit CommandGraph(const std::string& command) {
    trigger = g.Add<Signal>();
    cmd = g.Add<ug_system_command>();
    // Plug 1 is the command text and plug 0 the trigger; both are set up before the caller starts
    // the graph.
    cmd->GetPlug(1)->TextValue() = command;
    ug_base::ConnectPlugs(trigger->GetPlug(0), cmd->GetPlug(0));
  }
  Graph g;
  Signal* trigger;
  ug_system_command* cmd;
};

// Trigger levels in volts, each held for 300 samples of a running input.
struct Crossings {
  const char* name;
  std::vector<float> volts;
  bool running;
  uint32_t starts;
};

// The dip to 2 V does not re-arm the trigger while the dip to 1 V does, so the lower threshold
// lies between them. An input already high at the start counts as one crossing, running or static.
TEST(OsCommand, StartsOncePerRisingCrossing) {
  const Crossings cases[] = {
      {"rise, dip to 2 V, rise", {0, 5, 2, 5, 0}, true, 1},
      {"rise, dip to 1 V, rise", {0, 5, 1, 5, 0}, true, 2},
      {"three pulses", {5, 0, 5, 0, 5}, true, 3},
      {"never above 3.33 V", {0, 3.3f, 0, 3.3f}, true, 0},
      {"static above 3.33 V when connected", {5}, false, 1},
      {"static below", {1}, false, 0},
  };
  for (const Crossings& c : cases) {
    TempFolder tmp;
    const fs::path marker = tmp.path / "count";
    CommandGraph t("sh -c \"echo run >> '" + marker.string() + "'\"");
    const std::vector<float> volts = c.volts;
    // Volts become engine units at 10 V = 1.0. The index is clamped, so the last level holds
    // through the extra 512 samples: with five levels, clock 1600 gives 5, cut to 4.
    t.trigger->f = [volts](uint32_t clock) { return volts[std::min<size_t>(clock / 300, volts.size() - 1)] / 10; };
    if (!c.running) t.trigger->Hold(volts[0] / 10);
    t.g.Start();
    if (c.running) t.trigger->Run();
    Play(t.g, long(300 * volts.size()) + 512);
    tw::CommandLauncher* launcher = t.cmd->GetLauncher();
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(launcher->Requested(), c.starts) << c.name;
    ASSERT_TRUE(WaitFor([&] { return launcher->Started() + launcher->Failed() == c.starts; })) << c.name;
    EXPECT_EQ(launcher->Failed(), 0u) << c.name;
    // Started() means only that the process was launched; the shell may write its line later, so
    // the marker is polled.
    EXPECT_TRUE(WaitFor([&] { return LineCount(marker) == c.starts; })) << c.name << ": " << LineCount(marker);
  }
}

TEST(OsCommand, TheWorkerSpawnsAnArgumentVectorInThePluginFolder) {
  TempFolder tmp;
  const fs::path where = tmp.path / "where";
  // Quotes group and disappear, and a backslash keeps a quote as a character. After its -c script
  // sh takes further words as parameters, so the last two reach argv without changing what pwd
  // does.
  const std::string command = "sh -c \"pwd > '" + where.string() + "'\" \"two words\" x\\\"y";
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  tw::test::watch::ClearSpawns();
  // Forks are compared with this starting count, while the spawn record is cleared, so earlier
  // tests do not disturb either check.
  const int forks = tw::test::watch::Forks();

  CommandGraph t(command);
  t.trigger->Hold(0.5f);
  t.g.Start();
  Play(t.g, 512);
  tw::CommandLauncher* launcher = t.cmd->GetLauncher();
  ASSERT_TRUE(WaitFor([&] { return launcher->Started() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return LineCount(where) == 1; }));

  const auto spawns = tw::test::watch::Spawns();
  ASSERT_EQ(spawns.size(), 1u);
  // Play runs the engine on the test's own thread, which therefore stands for the audio thread.
  EXPECT_NE(spawns[0].thread, std::this_thread::get_id()) << "the audio thread started the process";
  const std::vector<std::string> argv = {"sh", "-c", "pwd > '" + where.string() + "'", "two words", "x\"y"};
  EXPECT_EQ(spawns[0].argv, argv);
  EXPECT_EQ(tw::test::watch::Forks(), forks);

  std::ifstream in(where);
  std::string childFolder;
  std::getline(in, childFolder);
  // canonical resolves symbolic links, so two spellings of the same folder compare equal.
  EXPECT_EQ(fs::canonical(childFolder), fs::canonical(platform::ThisModuleFolder()));
  char after[PATH_MAX];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
}

TEST(OsCommand, ACommandThatCannotStartIsReportedByTheWorker) {
  // Empties the sink first, so that exactly one message can be expected below.
  platform::MessageSink::Drain();
  CommandGraph t("tw-no-such-program-anywhere --flag");
  t.trigger->Hold(0.5f);
  t.g.Start();
  Play(t.g, 512);
  tw::CommandLauncher* launcher = t.cmd->GetLauncher();
  ASSERT_TRUE(WaitFor([&] { return launcher->Failed() == 1; }));
  const auto messages = platform::MessageSink::Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("OS Command : "), std::string::npos);
  EXPECT_NE(messages[0].text.find("tw-no-such-program-anywhere"), std::string::npos);
}

// The command exits at once; only the trigger matters. Two pulses make two requests, and the last
// change is the HoldAt at 1000. One sample short of a block later the module must still be awake,
// and after another block it must sleep.
TEST(OsCommand, SleepsOneBlockAfterTheTriggersLastChange) {
  CommandGraph t("true");
  // Rises at 200 and 600, falls at 400 and 800.
  t.trigger->f = [](uint32_t c) { return c < 1000 && (c / 200) % 2 ? 0.5f : 0.0f; };
  t.g.Start();
  t.trigger->Run();
  Play(t.g, 1000);
  EXPECT_FALSE(t.cmd->sleeping);
  t.trigger->HoldAt(0.0f, 1000);
  const int block = t.g.master->BlockSize();
  Play(t.g, block - 1);
  EXPECT_FALSE(t.cmd->sleeping);
  Play(t.g, block);
  EXPECT_TRUE(t.cmd->sleeping);
  EXPECT_EQ(t.cmd->GetLauncher()->Requested(), 2u);
}

}  // namespace
