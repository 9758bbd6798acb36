// A bound on reading a sound file. libsndfile cannot be stopped from
// outside one of its calls, and a damaged file can keep it turning inside
// one for ever, or keep its codecs allocating until the machine runs out
// of memory; a command-line tool may end instead. The watchdog counts
// the work done inside each call it guards (by default the processor time
// of the thread making the call) and, when told of a bound on memory, the
// process's resident size while a call is under way; once a call has
// worked longer than it may, or the resident size has passed its bound, it
// writes its line to the user's standard error (userStderr(), so it is
// seen while the guarded call hides descriptor 2), removes the files it
// was told of and ends the process with status 1. Its lines are made when
// it is made: ending the process allocates nothing, so it works with the
// address space full, and a reader that runs out of memory in a call ends
// the process the same way with its own line (outOfMemory()).
//
// Work rather than the wall clock, and each call on its own rather than the
// whole file: time spent waiting for a core, stopped (Ctrl-Z) or in a slow
// plug-in between two reads is no sign of a damaged file, and the work of
// decoding a whole file follows its length, which its bytes do not bound
// (a small compressed file can hold hours of silence). A call that reads a
// bounded part of the file (a block of samples, the close) may work the
// bound in all. A call that may have to read the whole file (the walk of
// its chunks, libsndfile's open, which reads every metadata block of a
// FLAC file and a whole Ogg comment before it parses it) tells the
// watchdog which bytes each of its reads returned (readReturned()), and
// may work the bound plus kWorkPerGiB for each GiB of distinct bytes they
// returned (DistinctBytes.h): what a legal file's metadata costs to parse
// follows its size, for nearly every shape far below that price, while a
// damaged file that turns where it is (a seek, bytes it has read before,
// or no reading at all) buys nothing, and one that reads on while it
// works far more for each byte than any legal file does (libogg looking
// for a page in junk) soon passes it.
//
// A guard costs the calling thread a few atomic operations and a read of
// the monotonic clock, and takes the watcher's lock only to wake it: the
// call under way is published through a counter (odd while a call is under
// way) that the watcher reads when it looks in. The watcher sleeps until
// the soonest moment a call under way could pass its bound (and no longer
// than kMemoryLook while one runs under a bound on memory), or for good
// while none is under way; a call that begins with a nearer moment than
// the watcher's wake-up wakes it sooner. So each bound holds whatever
// calls came before, however much an open before was allowed.
#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/plughost/DistinctBytes.h"

namespace tw::plughost {

// What the watchdog counts inside a guarded call: the work of the thread
// making it, read from the watchdog's own thread.
class WorkClock {
public:
  virtual ~WorkClock() = default;
  // The calling thread's count, as a handle another thread can read.
  virtual clockid_t thisThread() const = 0;
  // Nanoseconds counted so far on `thread`; -1 when it cannot be read
  // (a thread that has ended).
  virtual int64_t read(clockid_t thread) const = 0;
  // The shortest wall time in which a thread's count can grow by `work`:
  // how long the watcher may sleep and still see a call pass its budget in
  // time. A thread's processor time grows no faster than the clock.
  virtual std::chrono::nanoseconds soonestGrowth(std::chrono::nanoseconds work) const { return work; }

  // The thread's processor time: it stands still while the thread waits
  // for a core, sleeps, waits for the disk or the process is stopped.
  static const WorkClock& processorTime();
};

class ReadWatchdog {
public:
  // What a guarded call may work for each GiB of distinct bytes its reads
  // returned, beyond its bound: 2 minutes, at least twice what legal
  // metadata measured costs to parse on a loaded machine (a long Vorbis
  // comment about 32 s a GiB, a FLAC file of 4-byte padding blocks 18 to
  // 54 s), and a small part of what damaged data that keeps a library
  // reading costs (thousands of seconds a GiB). A Vorbis header of tens of
  // millions of empty comments is the exception: libvorbis and libsndfile
  // take 60 to 150 s a GiB over it, and such a file of a few hundred MB may
  // be refused.
  static constexpr std::chrono::nanoseconds kWorkPerGiB = std::chrono::minutes(2);

  // How often the watcher reads the resident size while a call under a
  // bound on memory is under way: an allocation as fast as a library
  // copies a file it reads overshoots the bound by little.
  static constexpr std::chrono::nanoseconds kMemoryLook = std::chrono::milliseconds(100);

  struct Bounds {
    std::chrono::nanoseconds work;  // what a guarded call may do before its reads buy more
    uint64_t residentBytes = 0;     // the process's resident size during a call; 0: none
  };
  // The lines told (without their newline) when a call passes what it may
  // work, when the resident size passes its bound, and on outOfMemory().
  struct Lines {
    std::string tooLong, tooLarge, outOfMemory;
  };

  ReadWatchdog(Bounds bounds, Lines lines, const WorkClock& clock = WorkClock::processorTime());
  // No bound on memory, and `message` for every end.
  ReadWatchdog(std::chrono::nanoseconds bound, const std::string& message,
               const WorkClock& clock = WorkClock::processorTime())
      : ReadWatchdog({bound}, {message, message, message}, clock) {}
  ~ReadWatchdog();
  ReadWatchdog(const ReadWatchdog&) = delete;
  ReadWatchdog& operator=(const ReadWatchdog&) = delete;

  // A file to remove if a call passes the bound (a half-written output).
  void removeOnExpiry(const std::string& path);

  // From a thread that ran out of memory while reading (std::bad_alloc):
  // removes the files, tells the out-of-memory line and ends the process
  // with status 1, allocating nothing.
  [[noreturn]] void outOfMemory();

  // From the thread of the guarded call under way, as it reads: a read
  // starts (readStarts), then it has returned the `bytes` bytes at `at`
  // (readReturned; offsets of the call's own choosing, the same for the
  // same byte). While a read is under way the call is not ended: a read of
  // a file returns, and a large one (or one the system is slow to serve)
  // may take longer than the bound; once one has returned with the call
  // past what it may work, the call is ended, however soon it starts the
  // next. The bytes a read returned that the call had not read before
  // raise what the call may work (kWorkPerGiB); the work of the read itself
  // counts with the rest. Outside a guarded call they do nothing.
  void readStarts();
  void readReturned(uint64_t at, uint64_t bytes);

  // Guards one call for its lifetime (any thread, one call at a time); a
  // null watchdog guards nothing. Guards may nest (a guarded call that
  // makes guarded calls of its own): they are one call, counted from the
  // outermost guard's start to its end.
  class Guard {
  public:
    explicit Guard(ReadWatchdog* watchdog);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

  private:
    ReadWatchdog* watchdog_;
  };

  // The work done in the guarded call under way since it began (zero when
  // none is under way), and what it may work by the bytes it has read so
  // far (the bound when none is under way): what the watcher compares.
  std::chrono::nanoseconds spent() const;
  std::chrono::nanoseconds allowed() const;

private:
  // One thread watches every watchdog of the process; it starts with the
  // first and runs until the process ends, so a watchdog costs no thread of
  // its own to start and join.
  struct Watcher;
  // Under the watcher's lock: removes the files, tells `line` and ends the
  // process.
  [[noreturn]] void expire(const std::string& line);
  // The monotonic time (nanoseconds) by which the watcher must look at a
  // call that begins now.
  int64_t soonestLook() const;
  // The work counted in the call that `call` names, or -1 once it has
  // ended or read new bytes since.
  int64_t spentIn(uint64_t call) const;

  const int64_t bound_;                                 // nanoseconds
  const uint64_t resident_;                             // bytes; 0: none
  const std::string tooLong_, tooLarge_, outOfMemory_;  // each with its newline
  const WorkClock& clock_;

  // Odd while a call is under way: a guard's start and end each add one,
  // and a read that raises what the call may work adds two. The calling
  // thread sets thread_, began_ and allowed_ before it changes the count; a
  // reader that finds the count changed after reading them knows what it
  // read is stale (the call has ended, and its thread's clock may have
  // gone with it, or may work more), and drops it.
  std::atomic<uint64_t> call_{0};
  std::atomic<clockid_t> thread_{};
  std::atomic<int64_t> began_{0};    // the count at the call's start
  std::atomic<int64_t> allowed_{0};  // the work the call under way may do (nanoseconds)
  int depth_ = 0;                    // guards open now, on the calling thread
  DistinctBytes read_;               // what the call under way has read (its thread)
  std::atomic<uint64_t> reads_{0};   // odd while a read of the call under way has not returned
  uint64_t overCall_ = 0;            // call_ and reads_ at the watcher's last look that found
  uint64_t overReads_ = 0;           //   the call past what it may, a read under way (its lock)
  std::vector<std::string> remove_;  // under the watcher's lock
};

// The bound on each call of reading a file: 5 s of work, and for the walk
// of its chunks and libsndfile's open kWorkPerGiB more for each GiB of
// distinct bytes they read; 5 s in all for each other call into libsndfile
// (reading a block of at most 65536 frames, closing the file: a block takes
// the library at most tens of milliseconds). PLUGHOST_READ_SECONDS, when
// set, sets it instead (and readBound throws as readSecondsOverride() does
// when it holds no usable number).
std::chrono::nanoseconds readBound();

// The bound PLUGHOST_READ_SECONDS sets; none when it is not set.
// Throws std::runtime_error naming the variable when it holds anything but
// a number of seconds from kLeastReadSeconds to kMostReadSeconds.
std::optional<std::chrono::nanoseconds> readSecondsOverride();
constexpr double kLeastReadSeconds = 0.001, kMostReadSeconds = 86400;

// The bound on the process's resident size while a call of reading a file
// is under way, in bytes: half the memory the process may use (the
// machine's physical memory, or a lower limit on its address space or
// data set with ulimit or prlimit), 0 when none of them can be read.
// PLUGHOST_READ_MEMORY, when set, sets it instead in MiB (and
// readMemoryBound throws as readMemoryOverride() does when it holds no
// usable number).
uint64_t readMemoryBound();

// The bound PLUGHOST_READ_MEMORY sets, in bytes; none when it is not set.
// Throws std::runtime_error naming the variable when it holds anything but
// a whole number of MiB from kLeastReadMiB to kMostReadMiB.
std::optional<uint64_t> readMemoryOverride();
constexpr uint64_t kLeastReadMiB = 1, kMostReadMiB = uint64_t(1) << 24;

}  // namespace tw::plughost
