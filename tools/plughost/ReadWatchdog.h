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
// two that open the file reads a bounded part of it; the work of those two
// follows how far into the file they read, and their budget grows as they
// read further (allow(), openAllowance()): a legal file never needs more
// than a call's budget in one call however long it is, and a call that
// turns without reading further keeps the budget it has.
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
#include <functional>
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
  // The line told when a call passes `budget`, the budget it passed.
  using Message = std::function<std::string(std::chrono::nanoseconds budget)>;

  // `budget`: the work one guarded call may do, until allow() changes it.
  ReadWatchdog(std::chrono::nanoseconds budget, std::string message,
               const WorkClock& clock = WorkClock::processorTime());
  ReadWatchdog(std::chrono::nanoseconds budget, Message message, const WorkClock& clock = WorkClock::processorTime());
  ~ReadWatchdog();
  ReadWatchdog(const ReadWatchdog&) = delete;
  ReadWatchdog& operator=(const ReadWatchdog&) = delete;

  // A file to remove if a call passes the budget (a half-written output).
  void removeOnExpiry(const std::string& path);

  // Sets the budget of the call under way, if any, and of the calls after
  // it: from the calling thread while the watcher may be looking in. A
  // call whose work is already past the new budget is ended at the
  // watcher's next look.
  void allow(std::chrono::nanoseconds budget);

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
  [[noreturn]] void expire(int64_t budget);
  // The work of the call that `call` names, or -1 once that call has ended.
  int64_t spentIn(uint64_t call) const;

  // Nanoseconds. Set by the reading thread as its reading goes, read by the
  // watcher after the work it holds against it: a budget raised before the
  // call's work passed the old one is seen.
  std::atomic<int64_t> budget_;
  const Message message_;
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
// calls whose work may follow how much of the file they read, and each
// gets a budget that grows as it reads further: plughost's own walk of the
// chunks of a WAVE, W64, AIFF or CAF file steps forward one chunk at a
// time, so its work follows the number of chunks it passes; and
// libsndfile's open reads what the format puts before the samples, which
// for a FLAC file is every metadata block (a legal file may hold gigabytes
// of padding there). The furthest byte each has asked for so far sets its
// budget (openAllowance), so a damaged file that keeps the library turning
// where it is gets the budget of what it has read, not of the file's size.
// Each other call into libsndfile (reading a block of at most 65536 frames,
// closing the file) gets a fixed budget whatever the file's size: a block
// takes the library at most tens of milliseconds.
struct ReadBudgets {
  // The walk of the chunks, and libsndfile's open: each, before it has read.
  std::chrono::nanoseconds open;
  std::chrono::nanoseconds call;  // each other call into libsndfile
  // Whether the budget of each step of opening grows with the furthest byte
  // it reads (openAllowance); not when PLUGHOST_READ_SECONDS sets it.
  bool openFollowsReading;
};

// The budgets of reading a file: 5 s for each step of opening before it
// has read (growing as openAllowance says), 5 s for each other call.
// PLUGHOST_READ_SECONDS, when set, sets both and fixes them (and
// readBudgets throws as readSecondsOverride() does when it holds no usable
// number).
ReadBudgets readBudgets();

// The budget of a step of opening a file that has asked for the bytes
// before `furthest`: 5 s, and 30 s more for each GiB of them (in
// proportion, to the nanosecond above), at most the longest time
// nanoseconds hold. The walk's worst legal file, nothing but empty 8-byte
// chunks, takes it about 5 s of processor time for each GiB; libsndfile
// reads a FLAC file's metadata in 2 to 4 s a GiB.
std::chrono::nanoseconds openAllowance(uint64_t furthest);

// The allowance PLUGHOST_READ_SECONDS sets; none when it is not set.
// Throws std::runtime_error naming the variable when it holds anything but
// a number of seconds from kLeastReadSeconds to kMostReadSeconds.
std::optional<std::chrono::nanoseconds> readSecondsOverride();
constexpr double kLeastReadSeconds = 0.001, kMostReadSeconds = 86400;

}  // namespace tw::plughost
