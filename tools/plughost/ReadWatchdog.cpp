#include "tools/plughost/ReadWatchdog.h"

#include "tools/plughost/HiddenStderr.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>

namespace tw::plughost {

namespace {

int64_t now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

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
    wake.notify_one();
  }

  void remove(ReadWatchdog* w) {
    std::lock_guard<std::mutex> lock(mutex);
    watched.erase(std::find(watched.begin(), watched.end(), w));
  }

  // The time a watchdog has spent grows no faster than the clock: waiting
  // for what is left of its deadline never sleeps past it.
  void watch() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      int64_t wait = INT64_MAX;
      for (ReadWatchdog* w : watched) {
        const int64_t began = w->since_.load();
        const int64_t spent = w->spentAt(now());
        if (began != 0 && spent > w->deadline_) w->expire();
        wait = std::min(wait, std::max<int64_t>(w->deadline_ - spent, began != 0 ? 1000000 : 100000000));
      }
      if (wait == INT64_MAX)
        wake.wait(lock);
      else
        wake.wait_for(lock, std::chrono::nanoseconds(wait));
    }
  }
};

ReadWatchdog::ReadWatchdog(std::chrono::nanoseconds deadline, std::string message)
    : deadline_(deadline.count()), message_(std::move(message) + "\n") {
  Watcher::get().add(this);
}

ReadWatchdog::~ReadWatchdog() { Watcher::get().remove(this); }

void ReadWatchdog::removeOnExpiry(const std::string& path) {
  std::lock_guard<std::mutex> lock(Watcher::get().mutex);
  remove_.push_back(path);
}

// Reads the finished time before the start of the call under way: a call
// ending between the two reads is then missed for a moment (counted short),
// never counted twice.
int64_t ReadWatchdog::spentAt(int64_t at) const {
  const int64_t spent = spent_.load();
  const int64_t began = since_.load();
  return spent + (began != 0 ? std::max<int64_t>(0, at - began) : 0);
}

std::chrono::nanoseconds ReadWatchdog::spent() const { return std::chrono::nanoseconds(spentAt(now())); }

// Only the outermost guard starts and ends the count: an inner guard that
// ended would otherwise clear the start the outer one ends from, and the
// outer one would add the clock's whole reading as time spent.
ReadWatchdog::Guard::Guard(ReadWatchdog* watchdog) : watchdog_(watchdog) {
  if (watchdog_ != nullptr && watchdog_->depth_++ == 0) watchdog_->since_.store(now());
}

ReadWatchdog::Guard::~Guard() {
  if (watchdog_ == nullptr || --watchdog_->depth_ != 0) return;
  const int64_t began = watchdog_->since_.exchange(0);
  watchdog_->spent_.fetch_add(now() - began);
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

std::chrono::nanoseconds readDeadline(uint64_t bytes) {
  if (const char* text = std::getenv("PLUGHOST_READ_SECONDS")) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end != text && *end == '\0' && std::isfinite(seconds) && seconds > 0 && seconds < 1e9)
      return std::chrono::nanoseconds(int64_t(seconds * 1e9));
  }
  return std::chrono::seconds(5) + std::chrono::seconds(bytes >> 20);
}

}  // namespace tw::plughost
