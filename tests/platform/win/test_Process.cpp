/*
 * Checks that command lines are split by the Windows rules and that programs start without a
 * shell, in a chosen folder and without the host's open files. The tests run small real programs
 * and judge them by exit code or by the files they create. A child can be collected once only,
 * either by waiting for it or by reaping.
 */
#include "platform/win/Process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "TempDir.h"

using platform::SplitCommandLine;

TEST(Process, CommandLinesSplitByTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"notepad", {"notepad"}},
      {"  a\tb  c ", {"a", "b", "c"}},
      {"\"C:\\Program Files\\x.exe\" -f", {"C:\\Program Files\\x.exe", "-f"}},
      {"a\\\\b c\\d", {"a\\\\b", "c\\d"}},     // backslashes not before a quote are literal
      {"a\\\"b", {"a\"b"}},                    // odd backslashes: literal quote
      {"\"a\\\\\" b", {"a\\", "b"}},           // even backslashes: quote ends quoting
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},  // "" inside quotes
      {"ab\"c d\"e", {"abc de"}},
      {"\"\"", {""}},  // an empty quoted argument
      {"echo $(rm -rf x); `id` > out", {"echo", "$(rm", "-rf", "x);", "`id`", ">", "out"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(Process, StartsWithoutAShellInTheChildsOwnFolder) {
  TempDir dir;
  const auto hostFolder = std::filesystem::current_path();
  // Shell syntax in an argument stays a literal file name.
  const auto r = platform::StartProgram({"touch", "a;b $(x)"}, dir.path());
  ASSERT_TRUE(r.started) << r.error;
  // Waiting comes first, since the file is certain to exist only once touch has ended.
  EXPECT_EQ(platform::WaitForProgram(r.pid), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "a;b $(x)"));
  EXPECT_EQ(std::filesystem::current_path(), hostFolder) << "the host's folder never changes";

  const auto c = platform::StartCommandLine("touch \"with blank.txt\"", dir.path());
  ASSERT_TRUE(c.started) << c.error;
  EXPECT_EQ(platform::WaitForProgram(c.pid), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "with blank.txt"));

  // A program that cannot be run must be reported by the start call itself, not later as an exit
  // code.
  const auto bad = platform::StartProgram({"tw-no-such-program-here"});
  EXPECT_FALSE(bad.started);
  EXPECT_NE(bad.error.find("tw-no-such-program-here"), std::string::npos);
  EXPECT_FALSE(platform::StartProgram({}).started);
  EXPECT_FALSE(platform::StartProgram({"true"}, dir / "no-such-folder").started);
  EXPECT_EQ(platform::WaitForProgram(getpid()), -1) << "only our own children are waited for";
}

TEST(Process, FinishedChildrenAreReaped) {
  const auto r = platform::StartProgram({"true"});
  ASSERT_TRUE(r.started) << r.error;
  // The result is the number of children still running. The loop polls every 10 ms and gives up
  // after 200 rounds, about two seconds.
  for (int i = 0; i < 200 && platform::ReapFinishedPrograms() > 0; ++i) usleep(10000);
  EXPECT_EQ(platform::ReapFinishedPrograms(), 0u);
  EXPECT_EQ(platform::WaitForProgram(r.pid), -1) << "already reaped";
}

TEST(Process, ChildrenInheritNoFilesOfTheHost) {
  TempDir dir;
  const int fd = open((dir / "held.txt").c_str(), O_CREAT | O_WRONLY, 0600);  // inheritable
  // Descriptors 0 to 2 are the standard streams, which children do keep, so the test needs a
  // higher one.
  ASSERT_GE(fd, 3);
  // The child resolves /proc/self for itself, so the program looks at its own descriptors and
  // exits with 1 when this one is not there.
  const std::string fdPath = "/proc/self/fd/" + std::to_string(fd);
  const auto r = platform::StartProgram({"test", "-e", fdPath});
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(platform::WaitForProgram(r.pid), 1) << "the child must not see the host's descriptor";
  // Descriptor 2 is the counter-check: it shows that the same command does find a descriptor that
  // was passed on.
  const auto std = platform::StartProgram({"test", "-e", "/proc/self/fd/2"});
  ASSERT_TRUE(std.started) << std.error;
  EXPECT_EQ(platform::WaitForProgram(std.pid), 0) << "standard streams stay";
  close(fd);
}
