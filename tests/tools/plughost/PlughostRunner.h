// Runs the plughost executable in a child process for the tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <system_error>
#include <thread>
#include <vector>

#include "tests/kit/BuiltPlugins.h"

namespace tw::plughost::test {

struct RunResult {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out;
  std::string err;
  bool timedOut = false;  // killed after the run's time ran out
};

inline std::string plughostPath() { return std::string(TW_BINARY_DIR) + "/bin/plughost"; }
inline std::string fixturePlugin(const std::string& name) { return tw::test::BuiltPlugin(name + ".so"); }

// Removes, when a test has ended, the folders testFolder() made for it if
// the test passed; a failed test's folder stays so what it wrote can be
// looked at. The packed plug-ins in them are large, and a run of the whole
// suite would otherwise leave gigabytes behind.
class TestFolderSweeper : public ::testing::EmptyTestEventListener {
public:
  static void Track(const std::filesystem::path& dir) {
    static TestFolderSweeper* sweeper = [] {
      auto* s = new TestFolderSweeper;
      ::testing::UnitTest::GetInstance()->listeners().Append(s);  // gtest owns it
      return s;
    }();
    sweeper->folders_.push_back(dir);
  }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (info.result() != nullptr && info.result()->Passed())
      for (const auto& dir : folders_) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      }
    folders_.clear();
  }

private:
  std::vector<std::filesystem::path> folders_;
};

// A fresh, empty folder for the running test, named after it and the
// process, under the test's temporary folder. Each test of each process
// gets its own, so tests and whole runs side by side (other build trees,
// shuffled runs) never share files. It is removed when the test passes and
// kept when it fails.
inline std::filesystem::path testFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid());
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  TestFolderSweeper::Track(dir);
  return dir;
}

// tw_vst packed as a user packs it: a copy named `name`.so in `dir` with the
// project beside it as `name`.dat and the built skins folder beside it.
// Returns the copy's path.
inline std::string packTwVst(const std::filesystem::path& dir, const std::string& name,
                             const std::vector<uint8_t>& project) {
  namespace fs = std::filesystem;
  const fs::path built = fixturePlugin("tw_vst");
  const fs::path so = dir / (name + ".so");
  fs::copy_file(built, so, fs::copy_options::overwrite_existing);
  std::ofstream((dir / (name + ".dat")).string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(project.data()), std::streamsize(project.size()));
  const fs::path skins = built.parent_path() / "skins";
  std::error_code ec;
  if (fs::exists(skins) && !fs::exists(fs::symlink_status(dir / "skins", ec)))
    fs::create_directory_symlink(skins, dir / "skins");
  return so.string();
}

// Runs plughost with args. A run still going after `timeout` is killed
// (timedOut, status -1), so a plug-in or input that hangs fails the test
// rather than stalling the suite.
inline RunResult runPlughost(const std::vector<std::string>& args,
                             std::chrono::seconds timeout = std::chrono::seconds(600)) {
  static int serial = 0;
  std::string base =
      ::testing::TempDir() + "/plughost_run_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  std::string outPath = base + ".out", errPath = base + ".err";
  std::vector<std::string> all = {plughostPath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  RunResult r;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int ws = 0;
    while (waitpid(pid, &ws, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &ws, 0);
        r.timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return r;
}

}  // namespace tw::plughost::test
