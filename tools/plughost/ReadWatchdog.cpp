#include "tools/plughost/ReadWatchdog.h"

#include "tools/plughost/HiddenStderr.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tw::plughost {

namespace {

class ProcessorTime final : public WorkClock {
public:
  // Should a thread have no clock of its own, the wall clock counts.
  clockid_t thisThread() const override {
    clockid_t id{};
    return pthread_getcpuclockid(pthread_self(), &id) == 0 ? id : CLOCK_MONOTONIC;
  }
  int64_t read(clockid_t thread) const override {
    timespec t{};
    if (clock_gettime(thread, &t) != 0) return -1;
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
};

// What a call that has read `bytes` distinct bytes may work: the bound and
// their price, or the most nanoseconds hold should that be more.
int64_t allowedFor(int64_t bound, uint64_t bytes) {
  const unsigned __int128 bought = (unsigned __int128)bytes * uint64_t(ReadWatchdog::kWorkPerGiB.count()) >> 30;
  return bought >= (unsigned __int128)(INT64_MAX - bound) ? INT64_MAX : bound + int64_t(bought);
}

}  // namespace

// Never destroyed: the watcher's thread may read it while the process ends
// (exit() with a guarded call under way on another thread).
const WorkClock& WorkClock::processorTime() {
  static const ProcessorTime* const clock = new ProcessorTime;
  return *clock;
}

struct ReadWatchdog::Watcher {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<ReadWatchdog*> watched;  // under the lock
  bool running = false;                // under the lock
  // Set by the watcher, under the lock, before it sleeps; a guard that
  // finds it set takes the lock, clears it and wakes the watcher.
  std::atomic<bool> asleep{false};

  // Never destroyed: its thread may still wait on it while the process ends.
  static Watcher& get() {
    static Watcher* watcher = new Watcher;
    return *watcher;
  }

  void add(ReadWatchdog* w) {
    std::lock_guard<std::mutex> lock(mutex);
    w->seen_ = w->call_.load();
    watched.push_back(w);
    if (!running) {
      running = true;
      std::thread([this] { watch(); }).detach();
    }
  }

  // Once this returns the watcher no longer reads `w` or its clock.
  void remove(ReadWatchdog* w) {
    std::lock_guard<std::mutex> lock(mutex);
    watched.erase(std::find(watched.begin(), watched.end(), w));
  }

  // From a guard that began a call while the watcher may sleep.
  void wakeUp() {
    std::lock_guard<std::mutex> lock(mutex);
    if (asleep.load()) {
      asleep.store(false);
      wake.notify_one();
    }
  }

  // Looks at each watchdog: ends the process for a call past its bound,
  // and says how long the watcher may wait before it must look again (a
  // call under way, or one begun right after this look, cannot pass its
  // bound sooner). `active`: whether a call is under way or has come and
  // gone since the last look.
  int64_t look(bool& active) {
    // At least 10 ms, and at most an hour: a wait the clock's arithmetic
    // holds, whatever the bounds.
    constexpr int64_t kShortestWait = 10000000, kLongestWait = int64_t(3600) * 1000000000;
    int64_t wait = kLongestWait;
    active = false;
    for (ReadWatchdog* w : watched) {
      const uint64_t call = w->call_.load();
      if (call != w->seen_) active = true;
      w->seen_ = call;
      int64_t left = w->bound_;
      if (call & 1) {
        active = true;
        // What the call may work, read before its work: a read that raises
        // it after changes the count, and the work is dropped. The reads'
        // count, read after the work, says whether one was under way at
        // some moment when the call had worked more than it may.
        const int64_t allowed = w->allowed_.load();
        const int64_t spent = w->spentIn(call);
        const uint64_t reads = w->reads_.load();
        if (spent > allowed && w->call_.load() == call) {
          // A read under way is not cut short; once it has returned (the
          // reads' count has moved on) with nothing more bought, the call
          // has passed what it may outside a read, however soon another
          // read began.
          if ((reads & 1) == 0 || (w->overCall_ == call && w->overReads_ != reads)) w->expire();
          w->overCall_ = call;
          w->overReads_ = reads;
        }
        left = spent > 0 ? allowed - spent : allowed;
      }
      const int64_t soonest = w->clock_.soonestGrowth(std::chrono::nanoseconds(left)).count();
      wait = std::min(wait, std::max(soonest, kShortestWait));
    }
    return wait;
  }

  // Whether a call began since the last look.
  bool callBegun() const {
    for (const ReadWatchdog* w : watched)
      if (w->call_.load() != w->seen_) return true;
    return false;
  }

  void watch() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      bool active = false;
      const int64_t wait = look(active);
      if (active) {
        wake.wait_for(lock, std::chrono::nanoseconds(wait));
        continue;
      }
      // A guard reads `asleep` after making its count odd, and the watcher
      // reads the counts after setting it: one of the two sees the other,
      // so no call begins unseen while the watcher sleeps.
      asleep.store(true);
      if (callBegun()) {
        asleep.store(false);
        continue;
      }
      wake.wait(lock, [this] { return !asleep.load(); });
    }
  }
};

ReadWatchdog::ReadWatchdog(std::chrono::nanoseconds bound, std::string message, const WorkClock& clock)
    : bound_(bound.count()), message_(std::move(message)), clock_(clock) {
  Watcher::get().add(this);
}

ReadWatchdog::~ReadWatchdog() { Watcher::get().remove(this); }

void ReadWatchdog::removeOnExpiry(const std::string& path) {
  std::lock_guard<std::mutex> lock(Watcher::get().mutex);
  remove_.push_back(path);
}

// Only the calling thread changes the reads' count.
void ReadWatchdog::readStarts() {
  const uint64_t reads = reads_.load(std::memory_order_relaxed);
  if (depth_ != 0 && (reads & 1) == 0) reads_.store(reads + 1);
}

// What the call may work is published before the call's count changes, as
// a guard's start is, and the read ends after both. A read of bytes plughost
// holds itself (a header it built) began no read of the file.
void ReadWatchdog::readReturned(uint64_t at, uint64_t bytes) {
  if (depth_ == 0) return;
  const uint64_t end = bytes > UINT64_MAX - at ? UINT64_MAX : at + bytes;
  if (read_.add(at, end) != 0) {
    allowed_.store(allowedFor(bound_, read_.count()));
    call_.fetch_add(2);  // still odd: the same call, which may work more
  }
  const uint64_t reads = reads_.load(std::memory_order_relaxed);
  if ((reads & 1) != 0) reads_.store(reads + 1);
}

// A count that cannot be read is taken as no work done. The count read
// after the clock says whether the call was still under way, with no new
// bytes read, while it was read: if not, the thread's clock may already be
// another's (or none), or the call may work more than its reader knows.
int64_t ReadWatchdog::spentIn(uint64_t call) const {
  const clockid_t thread = thread_.load();
  const int64_t began = began_.load();
  const int64_t now = began < 0 ? -1 : clock_.read(thread);
  if (call_.load() != call) return -1;
  return now < 0 ? 0 : std::max<int64_t>(0, now - began);
}

std::chrono::nanoseconds ReadWatchdog::spent() const {
  const uint64_t call = call_.load();
  if ((call & 1) == 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(std::max<int64_t>(0, spentIn(call)));
}

std::chrono::nanoseconds ReadWatchdog::allowed() const {
  return std::chrono::nanoseconds((call_.load() & 1) != 0 ? allowed_.load() : bound_);
}

// Only the outermost guard starts and ends the call: an inner guard that
// ended would otherwise end the count while the outer call goes on.
ReadWatchdog::Guard::Guard(ReadWatchdog* watchdog) : watchdog_(watchdog) {
  if (watchdog_ == nullptr || watchdog_->depth_++ != 0) return;
  ReadWatchdog& w = *watchdog_;
  const clockid_t thread = w.clock_.thisThread();
  // Released, so a reader that sees them sees the count of the call before.
  w.thread_.store(thread, std::memory_order_release);
  w.began_.store(w.clock_.read(thread), std::memory_order_release);
  w.allowed_.store(w.bound_, std::memory_order_release);
  w.read_.clear();
  if (const uint64_t reads = w.reads_.load(std::memory_order_relaxed); (reads & 1) != 0) w.reads_.store(reads + 1);
  w.call_.fetch_add(1);  // odd: the call is under way
  Watcher& watcher = Watcher::get();
  if (watcher.asleep.load()) watcher.wakeUp();
}

ReadWatchdog::Guard::~Guard() {
  if (watchdog_ == nullptr || --watchdog_->depth_ != 0) return;
  watchdog_->call_.fetch_add(1, std::memory_order_release);  // even: none is
}

// On the watcher's thread, under its lock.
void ReadWatchdog::expire() {
  for (const std::string& path : remove_) std::remove(path.c_str());
  const std::string line = message_ + "\n";
  // The user's standard error, even while the call under way hides
  // descriptor 2.
  ssize_t written = ::write(userStderr(), line.data(), line.size());
  (void)written;
  _exit(1);
}

std::optional<std::chrono::nanoseconds> readSecondsOverride() {
  const char* text = std::getenv("PLUGHOST_READ_SECONDS");
  if (text == nullptr) return std::nullopt;
  const char* end = text + std::strlen(text);
  double seconds = 0;
  const auto [stop, error] = std::from_chars(text, end, seconds);
  if (error != std::errc() || stop != end || !(seconds >= kLeastReadSeconds && seconds <= kMostReadSeconds)) {
    char range[64];
    std::snprintf(range, sizeof range, "from %g to %g", kLeastReadSeconds, kMostReadSeconds);
    throw std::runtime_error(std::string("PLUGHOST_READ_SECONDS must be a number of seconds ") + range + ": got '" +
                             text + "'");
  }
  return std::chrono::nanoseconds(std::llround(seconds * 1e9));
}

std::chrono::nanoseconds readBound() {
  if (const auto seconds = readSecondsOverride()) return *seconds;
  return std::chrono::seconds(5);
}

}  // namespace tw::plughost
