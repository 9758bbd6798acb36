// The bound on reading a sound file: each guarded call may do so much work
// (by default its thread's processor time), and once one call does more
// (here inside libsndfile, walking a damaged file for ever) the process
// ends with status 1 after one line, removing the files it was told of.
// Waiting, a stopped process and the time between calls count for nothing.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/kit/DamagedWaves.h"
#include "tools/plughost/HiddenStderr.h"
#include "tools/plughost/ReadWatchdog.h"

using namespace tw::plughost;
using namespace std::chrono_literals;

namespace {

// A work count the test drives, the same for every thread.
class DrivenClock final : public WorkClock {
public:
  clockid_t thisThread() const override { return CLOCK_MONOTONIC; }
  int64_t read(clockid_t) const override { return work_.load(); }
  void add(std::chrono::nanoseconds work) { work_ += work.count(); }

private:
  std::atomic<int64_t> work_{0};
};

const char kTooSlow[] = "plughost: cannot read sound file x.ogg: too slow";

}  // namespace

// A long file is read in many calls that do more work in all than one call
// may: each call is held against the budget on its own, and work between
// calls counts for none.
TEST(ReadWatchdog, EveryCallHasTheWholeBudget) {
  DrivenClock clock;
  ReadWatchdog watchdog(5s, kTooSlow, clock);
  for (int call = 0; call < 1000; ++call) {
    ReadWatchdog::Guard guard(&watchdog);
    clock.add(4s);
    ASSERT_EQ(watchdog.spent(), 4s) << call;
    clock.add(1s);  // the whole budget, not past it
  }
  EXPECT_EQ(watchdog.spent(), 0ns);
  clock.add(1h);
  ReadWatchdog::Guard guard(&watchdog);
  EXPECT_EQ(watchdog.spent(), 0ns);
}

// A reader's open is guarded and makes guarded library calls inside it:
// they are one call, counted from the outermost guard's start to its end,
// and the next call counts from its own start.
TEST(ReadWatchdog, NestedGuardsAreOneCall) {
  DrivenClock clock;
  ReadWatchdog watchdog(60s, kTooSlow, clock);
  {
    ReadWatchdog::Guard open(&watchdog);
    clock.add(1s);
    {
      ReadWatchdog::Guard library(&watchdog);
      clock.add(2s);
      { ReadWatchdog::Guard deeper(&watchdog); }
    }
    EXPECT_EQ(watchdog.spent(), 3s);
    ReadWatchdog::Guard again(&watchdog);
    clock.add(1s);
    EXPECT_EQ(watchdog.spent(), 4s);
  }
  EXPECT_EQ(watchdog.spent(), 0ns);
  clock.add(10s);
  ReadWatchdog::Guard read(&watchdog);
  clock.add(2s);
  EXPECT_EQ(watchdog.spent(), 2s);
}

TEST(ReadWatchdogDeathTest, AGuardedCallAfterNestedGuardsIsNotCutShort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ReadWatchdog watchdog(60s, kTooSlow);
        {
          ReadWatchdog::Guard open(&watchdog);
          ReadWatchdog::Guard library(&watchdog);
        }
        // Longer than the watcher's look-in while no call is under way.
        ReadWatchdog::Guard read(&watchdog);
        std::this_thread::sleep_for(250ms);
        std::fputs("read\n", stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^read\n$");
}

// The watcher's thread outlives everything the process destroys as it
// ends: a guarded call still under way while exit() runs (another thread
// reading as the main thread ends) is counted with a clock that is still
// there. The step registered before the clock is first made runs after
// every object made later is destroyed, and reads as the watcher would.
namespace {
ReadWatchdog* gWatchdogAtExit = nullptr;
}  // namespace

TEST(ReadWatchdogDeathTest, TheClockOutlivesTheProcessesEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] {
          const bool counted = gWatchdogAtExit->spent() > 0ns;
          std::fputs(counted ? "counted\n" : "not counted\n", stderr);
        });
        gWatchdogAtExit = new ReadWatchdog(60s, kTooSlow);  // lives on, as the stack does
        ReadWatchdog::Guard read(gWatchdogAtExit);
        while (gWatchdogAtExit->spent() == 0ns) {
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^counted\n$");
}

TEST(ReadWatchdogDeathTest, ACallThatMakesNoProgressEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string half = ::testing::TempDir() + "/watchdog_half_written.wav";
  EXPECT_EXIT(
      {
        std::ofstream(half) << "half";
        DrivenClock clock;
        ReadWatchdog watchdog(5s, kTooSlow, clock);
        watchdog.removeOnExpiry(half);
        {
          ReadWatchdog::Guard guard(&watchdog);
          clock.add(5s);
          std::this_thread::sleep_for(150ms);  // the watcher looks in at least every 100 ms
        }
        if (!std::ifstream(half).good()) std::exit(3);
        std::fputs("still reading\n", stderr);
        ReadWatchdog::Guard guard(&watchdog);
        clock.add(5s + 1ns);
        for (;;) std::this_thread::sleep_for(1ms);
      },
      ::testing::ExitedWithCode(1), std::string("^still reading\n") + kTooSlow + "\n$");
  EXPECT_FALSE(std::ifstream(half).good());
}

// With the thread's processor time counted: a guarded call that waits (a
// sleep, the process stopped as Ctrl-Z stops it) far longer than its budget
// goes on, and libsndfile turning for ever in a damaged file is ended.
TEST(ReadWatchdogDeathTest, WaitingAndAStoppedProcessDoNotCountWhileTheLibraryTurningDoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ReadWatchdog watchdog(200ms, kTooSlow);
        {
          ReadWatchdog::Guard guard(&watchdog);
          std::this_thread::sleep_for(500ms);
          // Stopped until a helper has seen it stopped and waited a while.
          const pid_t reader = getpid();
          char stat[64];
          std::snprintf(stat, sizeof stat, "/proc/%d/stat", int(reader));
          if (fork() == 0) {
            // Only system calls in the forked helper. The state follows the
            // name's closing parenthesis.
            for (;;) {
              char text[512] = {};
              const int fd = open(stat, O_RDONLY);
              const ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
              if (fd >= 0) close(fd);
              const char* end = n > 0 ? strrchr(text, ')') : nullptr;
              if (end != nullptr && end[1] == ' ' && end[2] == 'T') break;
              usleep(10000);
            }
            usleep(500000);
            kill(reader, SIGCONT);
            _exit(0);
          }
          kill(reader, SIGSTOP);
          std::this_thread::sleep_for(300ms);  // the watcher looks in again
        }
        std::fputs("still reading\n", stderr);
        // libsndfile walking, on its own, the list that wraps its walk back.
        const std::string spin = ::testing::TempDir() + "/watchdog_spin.wav";
        const std::vector<uint8_t> bytes = tw::kit::ListSubChunkWrap();
        std::ofstream(spin, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ReadWatchdog::Guard guard(&watchdog);
        SF_INFO info{};
        if (SNDFILE* f = sf_open(spin.c_str(), SFM_READ, &info)) sf_close(f);
        for (;;) std::this_thread::sleep_for(1ms);  // should the library ever return
      },
      ::testing::ExitedWithCode(1), std::string("^still reading\n") + kTooSlow + "\n$");
}

// What is written to standard error while it is hidden is lost, and it is
// shown again once the last of overlapping hides ends; the watchdog's line
// reaches the user while a guarded call hides it.
TEST(ReadWatchdogDeathTest, TheLineIsToldWhileStandardErrorIsHidden) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        {
          HiddenStderr outer;
          {
            HiddenStderr inner;
            std::fputs("Note: hidden\n", stderr);
          }
          std::fputs("Note: still hidden\n", stderr);
        }
        std::fputs("shown\n", stderr);
        DrivenClock clock;
        ReadWatchdog watchdog(200ms, kTooSlow, clock);
        ReadWatchdog::Guard guard(&watchdog);
        HiddenStderr hidden;
        std::fputs("Note: the library's own words\n", stderr);
        clock.add(1s);
        for (;;) std::this_thread::sleep_for(1ms);
      },
      ::testing::ExitedWithCode(1), std::string("^shown\n") + kTooSlow + "\n$");
}

// The budget grows with the file as long as nanoseconds hold it, then
// stays at the longest they hold: a file past 8.6 PiB gets no negative
// budget that the first call would pass at once.
TEST(ReadWatchdog, BudgetGrowsWithTheFileSaturatesAndTheEnvironmentSetsIt) {
  unsetenv("PLUGHOST_READ_SECONDS");
  EXPECT_EQ(readBudget(1000), 5s);
  EXPECT_EQ(readBudget(uint64_t(100) << 20), 105s);
  const int64_t mostSeconds = INT64_MAX / 1000000000;
  const uint64_t largest = uint64_t(mostSeconds - 5) << 20;
  EXPECT_EQ(readBudget(largest), std::chrono::seconds(mostSeconds));
  for (uint64_t bytes : {largest + (uint64_t(1) << 20), uint64_t(10000000000000000), UINT64_MAX})
    EXPECT_EQ(readBudget(bytes), std::chrono::nanoseconds::max()) << bytes;
  setenv("PLUGHOST_READ_SECONDS", "0.25", 1);
  EXPECT_EQ(readBudget(uint64_t(100) << 20), 250ms);
  EXPECT_EQ(readBudget(UINT64_MAX), 250ms);
  for (const char* ignored : {"0", "-1", "soon", "1e99", ""}) {
    setenv("PLUGHOST_READ_SECONDS", ignored, 1);
    EXPECT_EQ(readBudget(1000), 5s) << ignored;
  }
  unsetenv("PLUGHOST_READ_SECONDS");
}

// The longest budget is never passed, however much work a call does.
TEST(ReadWatchdogDeathTest, TheLongestBudgetIsNotPassed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("PLUGHOST_READ_SECONDS");
        DrivenClock clock;
        ReadWatchdog watchdog(readBudget(UINT64_MAX), kTooSlow, clock);
        ReadWatchdog::Guard guard(&watchdog);
        clock.add(std::chrono::hours(24 * 365 * 200));
        std::this_thread::sleep_for(250ms);  // the watcher looks in
        std::fputs("read\n", stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^read\n$");
}
