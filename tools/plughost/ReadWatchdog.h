// A deadline for reading a sound file. libsndfile cannot be stopped from
// outside one of its calls, and a damaged file can keep it turning inside
// one for ever; a command-line tool may end instead. The watchdog counts
// the time spent inside the calls it guards (a slow plug-in between two
// reads does not count), and once that passes the deadline it writes its
// message as one line to the user's standard error (userStderr(), so it is
// seen while the guarded call hides descriptor 2), removes the files it was told of
// and ends the process with status 1.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tw::plughost {

class ReadWatchdog {
public:
  ReadWatchdog(std::chrono::nanoseconds deadline, std::string message);
  ~ReadWatchdog();
  ReadWatchdog(const ReadWatchdog&) = delete;
  ReadWatchdog& operator=(const ReadWatchdog&) = delete;

  // A file to remove if the deadline passes (a half-written output).
  void removeOnExpiry(const std::string& path);

  // Guards one call for its lifetime (any thread, one call at a time); a
  // null watchdog guards nothing. Guards may nest (a guarded call that
  // makes guarded calls of its own): the time counts once, from the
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

  // The time spent inside guarded calls so far, the call under way included:
  // what the watcher holds against the deadline.
  std::chrono::nanoseconds spent() const;

private:
  // One thread watches every watchdog of the process; it starts with the
  // first and runs until the process ends, so a watchdog costs no thread of
  // its own to start and join.
  struct Watcher;
  [[noreturn]] void expire();

  const int64_t deadline_;  // nanoseconds
  const std::string message_;
  int64_t spentAt(int64_t now) const;

  std::atomic<int64_t> spent_{0};    // nanoseconds inside outermost guarded calls that have returned
  std::atomic<int64_t> since_{0};    // when the outermost guarded call under way began (steady clock), 0 when none is
  std::atomic<int> depth_{0};        // guards open now
  std::vector<std::string> remove_;  // under the watcher's lock
};

// The deadline for reading a file of `bytes` bytes: 5 s and 1 s more for
// each MiB. PLUGHOST_READ_SECONDS, when it holds a positive number, sets it
// instead.
std::chrono::nanoseconds readDeadline(uint64_t bytes);

}  // namespace tw::plughost
