// A bound on reading a sound file. libsndfile cannot be stopped from
// outside one of its calls, and a damaged file can keep it turning inside
// one for ever; a command-line tool may end instead. The watchdog counts
// the work done inside each call it guards (by default the processor time
// of the thread making the call), and once one call's work passes the
// budget it writes its message as one line to the user's standard error
// (userStderr(), so it is seen while the guarded call hides descriptor 2),
// removes the files it was told of and ends the process with status 1.
//
// Work rather than the wall clock, and each call on its own rather than the
// whole file: time spent waiting for a core, stopped (Ctrl-Z) or in a slow
// plug-in between two reads is no sign of a damaged file, and the work of
// decoding a whole file follows its length, which its bytes do not bound
// (a small compressed file can hold hours of silence). Each call but the
// two that open the file reads a bounded part of it, and the work of those
// two is bounded by the file's size, which sets their budget (readBudgets):
// a legal file never needs more than a call's budget in one call however
// long it is.
//
// A guard costs the calling thread a few atomic operations and never waits
// for the watcher: the call under way is published through a counter (odd
// while a call is under way) that the watcher reads when it looks in. The
// watcher sleeps until a guard finds it asleep and wakes it; then it looks
// in once in a while (never later than a call under way could pass its
// budget) for as long as calls keep coming, and sleeps again once a look
// finds none under way and none begun since the last.
#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  // `budget`: the work one guarded call may do.
  ReadWatchdog(std::chrono::nanoseconds budget, std::string message,
               const WorkClock& clock = WorkClock::processorTime());
  ~ReadWatchdog();
  ReadWatchdog(const ReadWatchdog&) = delete;
  ReadWatchdog& operator=(const ReadWatchdog&) = delete;

  // A file to remove if a call passes the budget (a half-written output).
  void removeOnExpiry(const std::string& path);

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

  // The work done so far in the guarded call under way (zero when none is):
  // what the watcher holds against the budget.
  std::chrono::nanoseconds spent() const;

private:
  // One thread watches every watchdog of the process; it starts with the
  // first and runs until the process ends, so a watchdog costs no thread of
  // its own to start and join.
  struct Watcher;
  [[noreturn]] void expire();
  // The work of the call that `call` names, or -1 once that call has ended.
  int64_t spentIn(uint64_t call) const;

  const int64_t budget_;  // nanoseconds
  const std::string message_;
  const WorkClock& clock_;

  // Twice the calls begun, plus one while a call is under way. The calling
  // thread sets thread_ and began_ while no call is under way and then
  // makes the count odd; a reader that finds the count changed after
  // reading them knows the call it read of has ended, and drops what it
  // read (its thread may have gone, and its clock with it).
  std::atomic<uint64_t> call_{0};
  std::atomic<clockid_t> thread_{};
  std::atomic<int64_t> began_{0};
  int depth_ = 0;                    // guards open now, on the calling thread
  uint64_t seen_ = 0;                // call_ at the watcher's last look (its lock)
  std::vector<std::string> remove_;  // under the watcher's lock
};

// The work plughost allows each step of reading a file. Opening it is two
// calls whose work may follow the file's size, and each gets a budget that
// grows with it: plughost's own walk of the chunks of a WAVE, W64, AIFF or
// CAF file steps forward one chunk at a time, so its work follows the
// number of chunks; and libsndfile's open reads what the format puts before
// the samples, which for a FLAC file is every metadata block (a legal file
// may hold gigabytes of padding there). Only the file's size bounds either.
// Each other call into libsndfile (reading a block of at most 65536 frames,
// closing the file) gets a fixed budget whatever the file's size: a block
// takes the library at most tens of milliseconds.
struct ReadBudgets {
  std::chrono::nanoseconds open;  // the walk of the chunks, and libsndfile's open: each
  std::chrono::nanoseconds call;  // each other call into libsndfile
};

// The budgets for a file of `bytes` bytes: for each step of opening it, 5 s
// and 30 s more for each GiB begun (at most the longest time nanoseconds
// hold); 5 s for each other call. PLUGHOST_READ_SECONDS, when set, sets both
// (and readBudgets throws as readSecondsOverride() does when it holds no
// usable number).
ReadBudgets readBudgets(uint64_t bytes);

// The allowance PLUGHOST_READ_SECONDS sets; none when it is not set.
// Throws std::runtime_error naming the variable when it holds anything but
// a number of seconds from kLeastReadSeconds to kMostReadSeconds.
std::optional<std::chrono::nanoseconds> readSecondsOverride();
constexpr double kLeastReadSeconds = 0.001, kMostReadSeconds = 86400;

}  // namespace tw::plughost
