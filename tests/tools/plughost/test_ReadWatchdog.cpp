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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <thread>
#include <utility>

#include "tests/kit/DamagedWaves.h"
#include "tools/plughost/HiddenStderr.h"
#include "tools/plughost/ReadWatchdog.h"
#include "tools/plughost/WaveFile.h"

using namespace tw::plughost;
using namespace std::chrono_literals;

namespace {

// A work count the test drives, the same for every thread. It may jump at
// any moment, so the watcher looks in every 10 ms.
class DrivenClock final : public WorkClock {
public:
  clockid_t thisThread() const override { return CLOCK_MONOTONIC; }
  int64_t read(clockid_t) const override { return work_.load(); }
  std::chrono::nanoseconds soonestGrowth(std::chrono::nanoseconds) const override { return 10ms; }
  void add(std::chrono::nanoseconds work) { work_ += work.count(); }

private:
  std::atomic<int64_t> work_{0};
};

// A thread turning flat out, seen by a watcher that looks in rarely: every
// reading finds a second more work than the one before. A call that makes
// few readings (the walk of a small file's chunks, over in microseconds)
// stays far within its budget.
class RacingClock final : public WorkClock {
public:
  clockid_t thisThread() const override { return CLOCK_MONOTONIC; }
  int64_t read(clockid_t) const override { return work_ += 1000000000; }
  std::chrono::nanoseconds soonestGrowth(std::chrono::nanoseconds) const override { return 10ms; }

private:
  mutable std::atomic<int64_t> work_{0};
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
          std::this_thread::sleep_for(150ms);  // the watcher looks in every 10 ms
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

// Opening a file (plughost's walk of its chunks, libsndfile's open) may have
// to read all of it: its budget follows the furthest byte it has asked for,
// 5 s and 30 s a GiB, as long as nanoseconds hold it, then stays at the
// longest they hold (a file past 300 PiB gets no negative budget that
// opening would pass at once). A step that has read a small file's bytes
// keeps about 5 s. Every other call into libsndfile reads at most a block,
// or closes the file: its budget is fixed. PLUGHOST_READ_SECONDS sets both,
// and the open's no longer grows.
TEST(ReadWatchdog, OpeningFollowsTheFurthestByteReadWhileOtherCallsHaveAFixedBudget) {
  constexpr uint64_t MiB = uint64_t(1) << 20, GiB = uint64_t(1) << 30;
  const std::pair<uint64_t, std::chrono::nanoseconds> rows[] = {
      {0, 5s},
      {1, 5s + 28ns},          // 30 s / 2^30, rounded up
      {1060, 5s + 29617ns},    // a small file read whole
      {MiB, 5s + 29296875ns},  // 30 s / 1024
      {GiB / 2, 20s},
      {GiB, 35s},
      {GiB + 1, 35s + 28ns},
      {2 * GiB, 65s},
      {16 * GiB, 485s},
  };
  for (const auto& [furthest, budget] : rows) EXPECT_EQ(openAllowance(furthest), budget) << furthest;
  // The longest: the last MiB the arithmetic takes whole, and past it.
  const uint64_t lastMiB = (uint64_t(INT64_MAX) - 5000000000 - 29296875) / 29296875;
  EXPECT_EQ(openAllowance(lastMiB * MiB).count(), int64_t(5000000000 + lastMiB * 29296875));
  EXPECT_GT(openAllowance(lastMiB * MiB).count(), INT64_MAX - 2 * 29296875);
  for (uint64_t furthest : {(lastMiB + 1) * MiB, uint64_t(10000000000000000000u), UINT64_MAX})
    EXPECT_EQ(openAllowance(furthest), std::chrono::nanoseconds::max()) << furthest;

  unsetenv("PLUGHOST_READ_SECONDS");
  const ReadBudgets given = readBudgets();
  EXPECT_EQ(given.open, 5s);
  EXPECT_EQ(given.call, 5s);
  EXPECT_TRUE(given.openFollowsReading);
  setenv("PLUGHOST_READ_SECONDS", "0.25", 1);
  const ReadBudgets fixed = readBudgets();
  EXPECT_EQ(fixed.open, 250ms);
  EXPECT_EQ(fixed.call, 250ms);
  EXPECT_FALSE(fixed.openFollowsReading);
  unsetenv("PLUGHOST_READ_SECONDS");
}

// A budget raised while a call is under way holds for that call: work past
// the old budget and within the new goes on, and the line names the budget
// the call passed.
TEST(ReadWatchdogDeathTest, ABudgetRaisedDuringACallHoldsForIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        DrivenClock clock;
        ReadWatchdog watchdog(
            5s,
            [](std::chrono::nanoseconds budget) {
              return "too slow for " + std::to_string(budget.count() / 1000000000) + " s";
            },
            clock);
        ReadWatchdog::Guard guard(&watchdog);
        clock.add(4s);
        watchdog.allow(35s);
        clock.add(30s);
        std::this_thread::sleep_for(150ms);  // the watcher looks in every 10 ms
        std::fputs("still reading\n", stderr);
        clock.add(1s + 1ns);
        for (;;) std::this_thread::sleep_for(1ms);
      },
      ::testing::ExitedWithCode(1), "^still reading\ntoo slow for 35 s\n$");
}

namespace {

// Work counted by the bytes a thread has read from files (its "rchar"), at
// one second for each kBytesPerSecond: the same for the same reading, on
// any machine and however busy it is. The handle is the thread's id.
class ReadBytesClock final : public WorkClock {
public:
  static constexpr int64_t kBytesPerSecond = 20 << 20;
  clockid_t thisThread() const override { return clockid_t(gettid()); }
  int64_t read(clockid_t thread) const override {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/io", int(thread));
    std::ifstream io(path);
    std::string key;
    int64_t bytes = 0;
    while (io >> key >> bytes)
      if (key == "rchar:") return bytes * (1000000000 / kBytesPerSecond);
    return -1;
  }
  std::chrono::nanoseconds soonestGrowth(std::chrono::nanoseconds) const override { return 10ms; }
};

// A FLAC file of `frames` frames of a ramp (16-bit, mono) whose metadata
// holds `blocks` PADDING blocks of 16 MiB each blocks after the STREAMINFO,
// left sparse on disk: only each block's 4-byte header is written. A
// block's length has 24 bits: each takes 16 MiB with its header.
void writePaddedFlac(const std::string& path, int frames, int blocks) {
  const std::string plain = path + ".plain.flac";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(plain.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<short> ramp(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) ramp[size_t(i)] = short(i - frames / 2);
  ASSERT_EQ(sf_writef_short(f, ramp.data(), frames), frames);
  sf_close(f);
  std::ifstream in(plain, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(plain.c_str());
  // "fLaC", then blocks of a 4-byte header (last-block flag, type, 24-bit
  // length) until the one flagged last; the frames follow.
  ASSERT_GT(bytes.size(), 42u);
  ASSERT_EQ(std::memcmp(bytes.data(), "fLaC", 4), 0);
  ASSERT_EQ(bytes[4] & 0x7f, 0);  // STREAMINFO
  size_t at = 4;
  for (bool last = false; !last;) {
    ASSERT_LE(at + 4, bytes.size());
    last = (bytes[at] & 0x80) != 0;
    at += 4 + ((size_t(bytes[at + 1]) << 16) | (size_t(bytes[at + 2]) << 8) | bytes[at + 3]);
  }
  ASSERT_LE(at, bytes.size());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), 42);  // "fLaC" and the STREAMINFO
  out.seekp(4);
  out.put(char(0));  // the STREAMINFO is no longer the last block
  out.seekp(42);
  constexpr uint32_t kBody = (1 << 24) - 4;
  for (int block = 1; block <= blocks; ++block) {
    const uint8_t header[4] = {uint8_t((block == blocks ? 0x80 : 0) | 1), uint8_t(kBody >> 16), uint8_t(kBody >> 8),
                               uint8_t(kBody)};
    out.write(reinterpret_cast<const char*>(header), 4);
    out.seekp(kBody, std::ios::cur);
  }
  out.write(reinterpret_cast<const char*>(bytes.data() + at), std::streamsize(bytes.size() - at));
  ASSERT_TRUE(out.good());
}

}  // namespace

// Opening a FLAC file, libsndfile reads all its metadata: a legal file with
// much padding takes one call a great deal of work. With work counted by the
// bytes read, opening this file reads 160 MiB, worth 8 s: past the 5 s the
// open starts with, and within the 9.7 s it has when it has read them (at
// every byte on the way, the bytes read are worth less than the budget they
// have earned). It opens and reads whole.
TEST(ReadWatchdogDeathTest, AFlacFileWithMuchPaddingOpensWithinTheBudgetOfWhatItReads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = ::testing::TempDir() + "/watchdog_padded.flac";
  constexpr int kFrames = 4097;
  writePaddedFlac(path, kFrames, 10);  // 160 MiB
  if (HasFatalFailure()) return;
  EXPECT_EXIT(
      {
        unsetenv("PLUGHOST_READ_SECONDS");
        static ReadBytesClock clock;
        WaveReader reader(path, ReadDeadline::EndProcess, LibraryOutput::Hidden, &clock);
        std::vector<float> samples(kFrames + 1);
        float* channels[] = {samples.data()};
        const size_t got = reader.read(channels, samples.size());
        bool ramp = reader.channels() == 1 && got == kFrames;
        for (int i = 0; ramp && i < kFrames; ++i) ramp = samples[size_t(i)] == float(i - kFrames / 2) / 32768.0f;
        std::fprintf(stderr, "read %zu frames%s\n", got, ramp ? "" : " that differ");
        // The watcher still runs: end without destroying the clock it reads.
        std::fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^read 4097 frames\n$");
  std::remove(path.c_str());
}

// libsndfile turning for ever while it opens a damaged file is given up at
// the budget of what it has read, whatever the file's size: here one the
// library loops in at its start, as it is and padded with a sparse tail to
// 2 GiB (no disk is used), which a budget of the file's size would give
// 65 s.
TEST(ReadWatchdogDeathTest, ALoopingOpenIsGivenUpAtTheBudgetOfWhatItRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<uint8_t> bytes = tw::kit::AnnoStepsBackSvx();
  for (const uint64_t size : {uint64_t(0), uint64_t(2) << 30}) {
    const std::string path = ::testing::TempDir() + "/watchdog_anno_steps_back_" + std::to_string(size) + ".8svx";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (size != 0) {
      ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0) << std::strerror(errno);
    }
    EXPECT_EXIT(
        {
          unsetenv("PLUGHOST_READ_SECONDS");
          static RacingClock clock;
          WaveReader reader(path, ReadDeadline::EndProcess, LibraryOutput::Hidden, &clock);
          std::exit(3);  // should the library ever return
        },
        ::testing::ExitedWithCode(1),
        "^plughost: cannot read sound file " + path +
            ": the file is damaged or unreadable \\(reading it did not end within 5 s\\)\n$")
        << size;
    std::remove(path.c_str());
  }
}

// The longest budget is never passed, however much work a call does.
TEST(ReadWatchdogDeathTest, TheLongestBudgetIsNotPassed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("PLUGHOST_READ_SECONDS");
        DrivenClock clock;
        ReadWatchdog watchdog(openAllowance(UINT64_MAX), kTooSlow, clock);
        ReadWatchdog::Guard guard(&watchdog);
        clock.add(std::chrono::hours(24 * 365 * 200));
        std::this_thread::sleep_for(250ms);  // the watcher looks in every 10 ms
        std::fputs("read\n", stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^read\n$");
}
