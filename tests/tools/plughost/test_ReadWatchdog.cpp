// The bound on reading a sound file: each guarded call may do so much work
// (by default its thread's processor time), and a call that reads the file
// as it goes (opening it) so much more for each distinct byte it has read;
// once one call does more (here inside libsndfile, turning in a damaged
// file for ever) the process ends with status 1 after one line, removing
// the files it was told of. Waiting, a stopped process and the time
// between calls count for nothing; a seek or a re-read buys nothing.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include <thread>
#include <utility>

#include "tests/kit/DamagedWaves.h"
#include "tests/tools/plughost/OggFiles.h"
#include "tools/plughost/HiddenStderr.h"
#include "tools/plughost/ReadWatchdog.h"
#include "tools/plughost/WaveFile.h"

using namespace tw::plughost;
using namespace tw::plughost::test;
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

TEST(ReadWatchdogDeathTest, ACallThatWorksPastItsBoundEndsTheProcess) {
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

// A call that may read the whole file (the walk of its chunks, libsndfile's
// open) tells which bytes each read returned: it may work the bound and 2
// minutes for each GiB of distinct bytes, whatever their order; bytes read
// again, and a read that returned nothing, buy nothing. Its work counts
// from its start. Each call starts from nothing, and outside a call a read
// counts for nothing.
TEST(ReadWatchdog, OnlyDistinctBytesReadRaiseWhatACallMayWork) {
  constexpr uint64_t kGiB = uint64_t(1) << 30;
  DrivenClock clock;
  ReadWatchdog watchdog(5s, kTooSlow, clock);
  watchdog.readReturned(0, kGiB);
  EXPECT_EQ(watchdog.allowed(), 5s);
  {
    ReadWatchdog::Guard walk(&watchdog);
    EXPECT_EQ(watchdog.allowed(), 5s);
    clock.add(4s);
    watchdog.readReturned(kGiB / 2, kGiB / 2);  // the second half first
    EXPECT_EQ(watchdog.allowed(), 65s);
    EXPECT_EQ(watchdog.spent(), 4s);
    for (const auto& [at, bytes] : std::vector<std::pair<uint64_t, uint64_t>>{
             {kGiB / 2, kGiB / 2}, {kGiB / 2 + 12, 100}, {3 * kGiB, 0}, {kGiB - 1, 1}})
      watchdog.readReturned(at, bytes);
    EXPECT_EQ(watchdog.allowed(), 65s);
    watchdog.readReturned(0, kGiB + kGiB / 4);  // the first half, and a quarter on
    EXPECT_EQ(watchdog.allowed(), 155s);
    clock.add(100s);
    EXPECT_EQ(watchdog.spent(), 104s);
  }
  EXPECT_EQ(watchdog.allowed(), 5s);
  ReadWatchdog::Guard open(&watchdog);
  EXPECT_EQ(watchdog.allowed(), 5s);
  watchdog.readReturned(0, 1024);
  EXPECT_EQ(watchdog.allowed(), 5s + 114440ns);  // 120 s * 2^-20, to the nanosecond below
  watchdog.readReturned(2048, ~uint64_t(0));     // to the end of what offsets hold
  EXPECT_EQ(watchdog.allowed(), std::chrono::nanoseconds::max());
}

// A read under way is not ended, however long the system takes to serve
// it; once it returns, its work counts with the rest, and a read of bytes
// read before buys no more: the call is ended, though it begins its next
// read at once.
TEST(ReadWatchdogDeathTest, AReadUnderWayIsNotEndedButItsWorkCounts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        DrivenClock clock;
        ReadWatchdog watchdog(5s, kTooSlow, clock);
        ReadWatchdog::Guard open(&watchdog);
        watchdog.readStarts();
        clock.add(6s);
        std::this_thread::sleep_for(150ms);  // the watcher looks in every 10 ms
        std::fputs("read 1 GiB\n", stderr);
        watchdog.readReturned(0, uint64_t(1) << 30);
        std::this_thread::sleep_for(150ms);
        watchdog.readStarts();
        clock.add(120s);
        std::this_thread::sleep_for(150ms);
        std::fputs("read it again\n", stderr);
        watchdog.readReturned(0, uint64_t(1) << 30);
        watchdog.readStarts();
        for (;;) std::this_thread::sleep_for(1ms);
      },
      ::testing::ExitedWithCode(1), std::string("^read 1 GiB\nread it again\n") + kTooSlow + "\n$");
}

namespace {

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A FLAC file of `frames` frames of a ramp (16-bit, mono) whose metadata
// holds `blocks` PADDING blocks of `body` bytes each after the STREAMINFO,
// left sparse on disk: only each block's 4-byte header is written.
void writePaddedFlac(const std::string& path, int frames, int blocks, uint32_t body) {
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
  for (int block = 1; block <= blocks; ++block) {
    const uint8_t header[4] = {uint8_t((block == blocks ? 0x80 : 0) | 1), uint8_t(body >> 16), uint8_t(body >> 8),
                               uint8_t(body)};
    out.write(reinterpret_cast<const char*>(header), 4);
    if (body != 0) out.seekp(body, std::ios::cur);
  }
  out.write(reinterpret_cast<const char*>(bytes.data() + at), std::streamsize(bytes.size() - at));
  ASSERT_TRUE(out.good());
}

// The processor time of the children the test has waited for (its death
// tests), in seconds.
double childrenSeconds() {
  rusage use{};
  getrusage(RUSAGE_CHILDREN, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

}  // namespace

// Opening a FLAC file, libsndfile reads every metadata block: a legal file
// may keep it working far longer than the bound, and it opens and reads
// whole within what the bytes it reads buy. Under a bound of 50 ms: 4 Mi
// empty PADDING blocks (16 MiB of 4-byte headers, which take the library
// several times the bound to open and buy nearly 2 s), and ten PADDING
// blocks of 16 MiB left sparse (160 MiB read).
TEST(ReadWatchdogDeathTest, AFlacFileOfMuchPaddingOpensWithinWhatItsBytesBuy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kFrames = 4097;
  const struct {
    const char* name;
    int blocks;
    uint32_t body;
  } files[] = {{"tiny", 4 << 20, 0}, {"large", 10, (1 << 24) - 4}};
  for (const auto& file : files) {
    const std::string path = ::testing::TempDir() + "/watchdog_padding_" + file.name + ".flac";
    writePaddedFlac(path, kFrames, file.blocks, file.body);
    if (HasFatalFailure()) return;
    EXPECT_EXIT(
        {
          setenv("PLUGHOST_READ_SECONDS", "0.05", 1);
          std::vector<float> samples(kFrames + 1);
          float* channels[] = {samples.data()};
          WaveReader reader(path, ReadDeadline::EndProcess, LibraryOutput::Hidden);
          const size_t got = reader.read(channels, samples.size());
          bool ramp = reader.channels() == 1 && got == kFrames;
          for (int i = 0; ramp && i < kFrames; ++i) ramp = samples[size_t(i)] == float(i - kFrames / 2) / 32768.0f;
          std::fprintf(stderr, "read %zu frames%s\n", got, ramp ? "" : " that differ");
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^read 4097 frames\n$")
        << file.name;
    std::remove(path.c_str());
  }
}

// libsndfile turning for ever while it opens a damaged file is refused near
// the bound when it reads few bytes, however far into the file it seeks
// first (a seek buys nothing): the 8SVX file whose 'ANNO' chunk claims
// -8 bytes, which the library steps back onto for ever without reading,
// here after a sparse 'BODY' of 1.5 GiB that it seeks past, reading the
// 'ANNO' chunk there (at the default bound, 5 s), and at its start in a
// file left sparse to 2 GiB (under a bound of 0.5 s). The process that
// reads it has worked about the bound when it ends.
TEST(ReadWatchdogDeathTest, AnOpenThatTurnsAfterAFarSeekIsRefusedAtTheBound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 'FORM', '8SVX' and 'VHDR' up to byte 40, then 'ANNO' and 'BODY'.
  const std::vector<uint8_t> turning = tw::kit::AnnoStepsBackSvx();
  constexpr uint32_t kFarBody = 3u << 29;
  const struct {
    const char* name;
    const char* seconds;  // PLUGHOST_READ_SECONDS; null: not set
    double bound;
  } rows[] = {{"far", nullptr, 5}, {"start", "0.5", 0.5}};
  for (const auto& row : rows) {
    const std::string path = ::testing::TempDir() + "/watchdog_turns_at_" + row.name + ".8svx";
    if (std::string(row.name) == "far") {
      // ..., 'BODY' (kFarBody bytes), 'ANNO' and 8 bytes, its 'FORM' size
      // and its body's bytes set by the truncation.
      std::vector<uint8_t> head(turning.begin(), turning.begin() + 40);
      for (const char c : {'B', 'O', 'D', 'Y'}) head.push_back(uint8_t(c));
      for (int shift = 24; shift >= 0; shift -= 8) head.push_back(uint8_t(kFarBody >> shift));
      const uint64_t size = head.size() + kFarBody + 16;
      for (int i = 0; i < 4; ++i) head[size_t(4 + i)] = uint8_t((size - 8) >> (24 - 8 * i));
      writeFile(path, head);
      ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0) << std::strerror(errno);
      std::fstream tail(path, std::ios::binary | std::ios::in | std::ios::out);
      tail.seekp(std::streamoff(size - 16));
      tail.write(reinterpret_cast<const char*>(turning.data() + 40), 8);  // 'ANNO', -8
      ASSERT_TRUE(tail.good());
    } else {
      writeFile(path, turning);
      ASSERT_EQ(truncate(path.c_str(), off_t(2) << 30), 0) << std::strerror(errno);
    }
    const double before = childrenSeconds();
    EXPECT_EXIT(
        {
          if (row.seconds != nullptr)
            setenv("PLUGHOST_READ_SECONDS", row.seconds, 1);
          else
            unsetenv("PLUGHOST_READ_SECONDS");
          WaveReader reader(path, ReadDeadline::EndProcess, LibraryOutput::Hidden);
          std::exit(3);  // should the library ever return
        },
        ::testing::ExitedWithCode(1),
        "^plughost: cannot read sound file " + path +
            ": the file is damaged or unreadable \\(reading it did not end within " +
            (row.seconds != nullptr ? row.seconds : "5") + " s\\)\n$")
        << row.name;
    const double worked = childrenSeconds() - before;
    EXPECT_GE(worked, row.bound) << row.name;
    EXPECT_LT(worked, 2 * row.bound + 1) << row.name;
    std::remove(path.c_str());
  }
}

// Opening an Ogg file, libsndfile reads the comment header page by page
// and only then parses it, without reading: a legal file with a large one
// works far past the bound after its last read, and opens within what its
// bytes buy. Under a bound of 0.1 s, 16 MB of one Vorbis comment and of
// 4 Mi empty Opus comments (each about half a second of work, where their
// bytes buy nearly 2 s).
TEST(ReadWatchdogDeathTest, AnOggFileWithALargeCommentHeaderOpens) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator makes the codec libraries' parse of a large
  // comment some 25 times slower (each growth of their buffers a copy),
  // more than any legal file's bytes buy.
  GTEST_SKIP() << "the libraries' parse runs far slower under AddressSanitizer";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kFrames = 4800;
  const std::string small = ::testing::TempDir() + "/watchdog_comment_header_small.ogg";
  const struct {
    const char* name;
    int codec;
    bool many;  // empty comments; else one long comment
  } rows[] = {{"vorbis_long_comment", SF_FORMAT_VORBIS, false}, {"opus_empty_comments", SF_FORMAT_OPUS, true}};
  for (const auto& row : rows) {
    const OggBytes plain = SmallOgg(small, row.codec, kFrames);
    ASSERT_FALSE(plain.empty()) << row.name << ": libsndfile writes no Ogg " << sf_strerror(nullptr);
    const OggBytes bytes = row.many ? OggEmptyComments(plain, 4u << 20) : OggLongComment(plain, 16u << 20);
    ASSERT_GT(bytes.size(), 16u << 20) << row.name;
    const std::string path = ::testing::TempDir() + "/watchdog_" + row.name + ".ogg";
    writeFile(path, bytes);
    EXPECT_EXIT(
        {
          setenv("PLUGHOST_READ_SECONDS", "0.1", 1);
          std::vector<float> samples(kFrames + 1);
          float* channels[] = {samples.data()};
          WaveReader reader(path, ReadDeadline::EndProcess, LibraryOutput::Hidden);
          std::fprintf(stderr, "read %zu frames\n", reader.read(channels, samples.size()));
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^read 4800 frames\n$")
        << row.name;
    std::remove(path.c_str());
  }
}

namespace {

// Reading `path` under a bound of `seconds` ends the process as damaged:
// the process that reads it has worked about what the bound and the bytes
// read allow (well within twice the bound and a second).
void expectRefusedNearTheBound(const std::string& path, const char* seconds, const std::function<void()>& read) {
  const double before = childrenSeconds();
  EXPECT_EXIT(
      {
        setenv("PLUGHOST_READ_SECONDS", seconds, 1);
        read();
        std::exit(3);  // should the reading ever end
      },
      ::testing::ExitedWithCode(1),
      "^plughost: cannot read sound file " + path +
          ": the file is damaged or unreadable \\(reading it did not end within " + seconds + " s\\)\n$");
  const double worked = childrenSeconds() - before, bound = std::atof(seconds);
  EXPECT_GE(worked, bound) << path;
  EXPECT_LT(worked, 2 * bound + 1) << path;
}

}  // namespace

// A damaged Ogg file whose junk after its first page holds a page's
// capture pattern every 7 bytes keeps libsndfile reading new bytes, but it
// works far more for each than its bytes buy: 1 MB of it (alone some 3 s of
// work) is refused near a bound of 0.2 s.
TEST(ReadWatchdogDeathTest, AnOggFileOfCapturePatternsIsRefusedNearTheBound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string small = ::testing::TempDir() + "/watchdog_capture_small.ogg";
  const OggBytes plain = SmallOgg(small, SF_FORMAT_VORBIS, 4800);
  ASSERT_FALSE(plain.empty()) << sf_strerror(nullptr);
  const std::string path = ::testing::TempDir() + "/watchdog_capture_junk.ogg";
  writeFile(path, OggJunkAfterFirstPage(plain, 1 << 20));
  expectRefusedNearTheBound(path, "0.2", [&] { WaveReader reader(path, ReadDeadline::EndProcess, LibraryOutput::Hidden); });
  std::remove(path.c_str());
}

// A call that reads the same bytes over and over, as a damaged file can
// keep a library doing, buys nothing with them: it is ended near its bound.
TEST(ReadWatchdogDeathTest, ReadingTheSameBytesAgainBuysNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = ::testing::TempDir() + "/watchdog_read_again.bin";
  writeFile(path, std::vector<uint8_t>(65536, 1));
  expectRefusedNearTheBound(path, "0.3", [&] {
    ReadWatchdog watchdog(readBound(), "plughost: cannot read sound file " + path +
                                           ": the file is damaged or unreadable (reading it did not end within 0.3 s)");
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(65536);
    ReadWatchdog::Guard open(&watchdog);
    for (;;) {
      watchdog.readStarts();
      const ssize_t got = pread(fd, buffer.data(), buffer.size(), 0);
      watchdog.readReturned(0, got > 0 ? uint64_t(got) : 0);
    }
  });
  std::remove(path.c_str());
}

// Each bound holds whatever came before it. A legal Vorbis file with a gap
// of 1 GiB of zeros before its first sound page, which its open reads (and
// so may work 2 minutes more), and one of 100 GiB before its third, both
// left sparse on disk, read block by block under a bound of 0.2 s: the
// block read that scans the second gap is refused at its own bound, soon
// after the open, rather than when the open's allowance would have run out
// or once it has read through the gap.
TEST(ReadWatchdogDeathTest, ABlockReadAfterAnOpenThatReadMuchIsHeldToItsOwnBound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string small = ::testing::TempDir() + "/watchdog_sparse_gaps_small.ogg";
  const OggBytes plain = SmallOgg(small, SF_FORMAT_VORBIS, 2 * 44100);
  ASSERT_FALSE(plain.empty()) << sf_strerror(nullptr);
  const std::string path = ::testing::TempDir() + "/watchdog_sparse_gaps.ogg", opened = path + ".opened";
  ASSERT_TRUE(WriteOggWithGaps(path, plain, {{0, uint64_t(1) << 30}, {2, uint64_t(100) << 30}}));
  EXPECT_EXIT(
      {
        setenv("PLUGHOST_READ_SECONDS", "0.2", 1);
        WaveReader reader(path, ReadDeadline::EndProcess, LibraryOutput::Hidden);
        std::ofstream(opened) << std::chrono::steady_clock::now().time_since_epoch().count();
        std::fputs("opened\n", stderr);
        std::vector<float> block(4096);
        float* channels[] = {block.data()};
        while (reader.read(channels, block.size()) > 0) {
        }
        std::fputs("read to the end\n", stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1),
      "^opened\nplughost: cannot read sound file " + path +
          ": the file is damaged or unreadable \\(reading it did not end within 0.2 s\\)\n$");
  int64_t openedAt = 0;
  ASSERT_TRUE(std::ifstream(opened) >> openedAt);
  const auto sinceOpened = std::chrono::steady_clock::now().time_since_epoch() - std::chrono::nanoseconds(openedAt);
  EXPECT_LT(sinceOpened, 5s);
  std::remove(path.c_str());
  std::remove(opened.c_str());
}

// Reading never takes the machine's memory: under a limit on the address
// space, a Vorbis file of 4 Mi empty comments (16 MiB, which libvorbis
// takes some 200 MB to parse) is refused, status 1, with its line once
// the resident size passes half the limit. Should the address space fill
// before the bound is passed (PLUGHOST_READ_MEMORY above the limit), the
// libraries' allocations fail and reading is still refused in one line
// and status 1, never aborted.
TEST(ReadWatchdogDeathTest, ReadingUnderALimitOnMemoryIsRefusedWithItsLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs far more address space than the limit";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr rlim_t kAddressSpace = 200000000;
  const std::string small = ::testing::TempDir() + "/watchdog_many_comments_small.ogg";
  const OggBytes plain = SmallOgg(small, SF_FORMAT_VORBIS, 4800);
  ASSERT_FALSE(plain.empty()) << sf_strerror(nullptr);
  const std::string path = ::testing::TempDir() + "/watchdog_many_comments.ogg";
  writeFile(path, OggEmptyComments(plain, 4u << 20));
  const struct {
    const char* memory;  // PLUGHOST_READ_MEMORY; null: not set
    std::string why;     // the refusal's reason (a pattern)
  } rows[] = {
      {nullptr, "the file is damaged or unreadable \\(reading it needed more than " +
                    std::to_string(kAddressSpace / 2 >> 20) + " MiB of memory\\)"},
      {"100000", "[^\n]+"},
  };
  for (const auto& row : rows) {
    EXPECT_EXIT(
        {
          if (row.memory != nullptr)
            setenv("PLUGHOST_READ_MEMORY", row.memory, 1);
          else
            unsetenv("PLUGHOST_READ_MEMORY");
          setenv("PLUGHOST_READ_SECONDS", "0.2", 1);
          rlimit limit{};
          limit.rlim_cur = limit.rlim_max = kAddressSpace;
          if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(3);
          try {
            WaveReader reader(path, ReadDeadline::EndProcess, LibraryOutput::Hidden);
            std::fputs("opened\n", stderr);
          } catch (const WaveError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            std::exit(1);
          }
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "^(plughost: )?cannot read sound file " + path + ": " + row.why + "\n$")
        << (row.memory != nullptr ? row.memory : "unset");
  }
  std::remove(path.c_str());
}
