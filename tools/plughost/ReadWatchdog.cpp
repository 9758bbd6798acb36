#include "tools/plughost/ReadWatchdog.h"

#include "tools/plughost/HiddenStderr.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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
  std::vector<ReadWatchdog*> watched;
  bool running = false;

  // Never destroyed: its thread may still wait on it while the process ends.
  static Watcher& get() {
    static Watcher* watcher = new Watcher;
    return *watcher;
  }

  void add(ReadWatchdog* w) {
    std::lock_guard<std::mutex> lock(mutex);
    watched.push_back(w);
    if (!running) {
      running = true;
      std::thread([this] { watch(); }).detach();
    }
  }

  void remove(ReadWatchdog* w) {
    std::lock_guard<std::mutex> lock(mutex);
    watched.erase(std::find(watched.begin(), watched.end(), w));
  }

  // Sleeps while no guarded call is under way (a guard's start wakes it).
  // One thread's processor time grows no faster than the clock, so what is
  // left of a call's budget is a wait that never sleeps past it; a look at
  // least every 100 ms keeps a count that may jump (another clock) in view.
  void watch() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      int64_t wait = INT64_MAX;
      for (ReadWatchdog* w : watched) {
        if (!w->calling_) continue;
        const int64_t spent = w->spentLocked();
        if (spent > w->budget_) w->expire();
        wait = std::min(wait, std::clamp<int64_t>(w->budget_ - spent, 1000000, 100000000));
      }
      if (wait == INT64_MAX)
        wake.wait(lock);
      else
        wake.wait_for(lock, std::chrono::nanoseconds(wait));
    }
  }
};

ReadWatchdog::ReadWatchdog(std::chrono::nanoseconds budget, std::string message, const WorkClock& clock)
    : budget_(budget.count()), message_(std::move(message) + "\n"), clock_(clock) {
  Watcher::get().add(this);
}

ReadWatchdog::~ReadWatchdog() { Watcher::get().remove(this); }

void ReadWatchdog::removeOnExpiry(const std::string& path) {
  std::lock_guard<std::mutex> lock(Watcher::get().mutex);
  remove_.push_back(path);
}

// A count that cannot be read is taken as no work done.
int64_t ReadWatchdog::spentLocked() const {
  if (!calling_ || began_ < 0) return 0;
  return std::max<int64_t>(0, clock_.read(thread_) - began_);
}

std::chrono::nanoseconds ReadWatchdog::spent() const {
  std::lock_guard<std::mutex> lock(Watcher::get().mutex);
  return std::chrono::nanoseconds(spentLocked());
}

// Only the outermost guard starts and ends the call: an inner guard that
// ended would otherwise end the count while the outer call goes on. The
// call ends under the watcher's lock, so the watcher never reads the count
// of a thread that has left the call (and may have ended).
ReadWatchdog::Guard::Guard(ReadWatchdog* watchdog) : watchdog_(watchdog) {
  if (watchdog_ == nullptr || watchdog_->depth_++ != 0) return;
  Watcher& watcher = Watcher::get();
  std::lock_guard<std::mutex> lock(watcher.mutex);
  watchdog_->thread_ = watchdog_->clock_.thisThread();
  watchdog_->began_ = watchdog_->clock_.read(watchdog_->thread_);
  watchdog_->calling_ = true;
  watcher.wake.notify_one();
}

ReadWatchdog::Guard::~Guard() {
  if (watchdog_ == nullptr || --watchdog_->depth_ != 0) return;
  std::lock_guard<std::mutex> lock(Watcher::get().mutex);
  watchdog_->calling_ = false;
}

// On the watcher's thread, under its lock.
void ReadWatchdog::expire() {
  for (const std::string& path : remove_) std::remove(path.c_str());
  // The user's standard error, even while the call under way hides
  // descriptor 2.
  ssize_t written = ::write(userStderr(), message_.data(), message_.size());
  (void)written;
  _exit(1);
}

std::chrono::nanoseconds readBudget(uint64_t bytes) {
  if (const char* text = std::getenv("PLUGHOST_READ_SECONDS")) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end != text && *end == '\0' && std::isfinite(seconds) && seconds > 0 && seconds < 1e9)
      return std::chrono::nanoseconds(int64_t(seconds * 1e9));
  }
  // 5 s and a second for each MiB, in nanoseconds, while they fit.
  constexpr uint64_t kBase = 5, kMostSeconds = uint64_t(INT64_MAX) / 1000000000;
  const uint64_t mebibytes = bytes >> 20;
  if (mebibytes > kMostSeconds - kBase) return std::chrono::nanoseconds::max();
  return std::chrono::seconds(int64_t(kBase + mebibytes));
}

}  // namespace tw::plughost
