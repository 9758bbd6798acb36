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
// (a small compressed file can hold hours of silence). Each call reads a
// bounded part of the file, so a legal file never needs more than a call's
// budget in one call however long it is.
#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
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
  // Nanoseconds counted so far on `thread`; -1 when it cannot be read.
  virtual int64_t read(clockid_t thread) const = 0;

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
  int64_t spentLocked() const;

  const int64_t budget_;  // nanoseconds
  const std::string message_;
  const WorkClock& clock_;

  // Under the watcher's lock: the call under way, its thread's count and
  // the count when it began.
  bool calling_ = false;
  clockid_t thread_{};
  int64_t began_ = 0;
  std::atomic<int> depth_{0};        // guards open now (on the calling thread)
  std::vector<std::string> remove_;  // under the watcher's lock
};

// The work one call reading a file of `bytes` bytes may do: 5 s and 1 s
// more for each MiB (an open may walk the whole file), at most the longest
// time nanoseconds hold. PLUGHOST_READ_SECONDS, when it holds a positive
// number, sets it instead.
std::chrono::nanoseconds readBudget(uint64_t bytes);

}  // namespace tw::plughost
