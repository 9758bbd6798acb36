// The deadline on reading a sound file: only time spent inside the guarded
// calls counts, and once it passes the deadline (here inside libsndfile,
// walking a damaged file for ever) the process ends with status 1 after one
// line, removing the files it was told of.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/kit/DamagedWaves.h"
#include "tools/plughost/HiddenStderr.h"
#include "tools/plughost/ReadWatchdog.h"

using namespace tw::plughost;
using namespace std::chrono_literals;

TEST(ReadWatchdogDeathTest, ACallThatDoesNotReturnEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string half = ::testing::TempDir() + "/watchdog_half_written.wav";
  EXPECT_EXIT(
      {
        std::ofstream(half) << "half";
        ReadWatchdog watchdog(400ms, "plughost: cannot read sound file x.caf: too slow");
        watchdog.removeOnExpiry(half);
        // Time between guarded calls does not count, however long.
        for (int i = 0; i < 4; ++i) {
          ReadWatchdog::Guard guard(&watchdog);
          std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(600ms);
        {
          // Long enough for the watchdog to look in while it lasts.
          ReadWatchdog::Guard guard(&watchdog);
          std::this_thread::sleep_for(150ms);
        }
        if (!std::ifstream(half).good()) std::exit(3);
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
      ::testing::ExitedWithCode(1), "^still reading\nplughost: cannot read sound file x.caf: too slow\n$");
  EXPECT_FALSE(std::ifstream(half).good());
}

// A reader's open is guarded and makes guarded library calls inside it. The
// time counts once, however the guards nest: never more than the time that
// passed, and a later guarded call under the watcher's eye goes on.
TEST(ReadWatchdog, NestedGuardsCountTheTimeOnce) {
  ReadWatchdog watchdog(60s, "plughost: cannot read sound file x.wav: too slow");
  const auto before = std::chrono::steady_clock::now();
  {
    ReadWatchdog::Guard open(&watchdog);
    {
      ReadWatchdog::Guard library(&watchdog);
      { ReadWatchdog::Guard deeper(&watchdog); }
    }
    ReadWatchdog::Guard again(&watchdog);
  }
  ReadWatchdog::Guard read(&watchdog);
  // Read the time spent first: the clock read after it bounds it.
  const auto spent = watchdog.spent();
  EXPECT_LE(spent, std::chrono::steady_clock::now() - before);
}

TEST(ReadWatchdogDeathTest, AGuardedCallAfterNestedGuardsIsNotCutShort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ReadWatchdog watchdog(60s, "plughost: cannot read sound file x.wav: too slow");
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

// What is written to standard error while it is hidden is lost, and it is
// shown again once the last of overlapping hides ends; the deadline's line
// reaches the user while a guarded call hides it.
TEST(ReadWatchdogDeathTest, TheDeadlineIsToldWhileStandardErrorIsHidden) {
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
        ReadWatchdog watchdog(200ms, "plughost: cannot read sound file x.mp3: too slow");
        ReadWatchdog::Guard guard(&watchdog);
        HiddenStderr hidden;
        std::fputs("Note: the library's own words\n", stderr);
        for (;;) std::this_thread::sleep_for(1ms);
      },
      ::testing::ExitedWithCode(1), "^shown\nplughost: cannot read sound file x.mp3: too slow\n$");
}

TEST(ReadWatchdog, DeadlineGrowsWithTheFileAndTheEnvironmentSetsIt) {
  unsetenv("PLUGHOST_READ_SECONDS");
  EXPECT_EQ(readDeadline(1000), 5s);
  EXPECT_EQ(readDeadline(uint64_t(100) << 20), 105s);
  setenv("PLUGHOST_READ_SECONDS", "0.25", 1);
  EXPECT_EQ(readDeadline(uint64_t(100) << 20), 250ms);
  for (const char* ignored : {"0", "-1", "soon", "1e99", ""}) {
    setenv("PLUGHOST_READ_SECONDS", ignored, 1);
    EXPECT_EQ(readDeadline(1000), 5s) << ignored;
  }
  unsetenv("PLUGHOST_READ_SECONDS");
}
