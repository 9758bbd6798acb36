#include "tools/plughost/ReadWatchdog.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tw::plughost {

namespace {

int64_t now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ReadWatchdog::ReadWatchdog(std::chrono::nanoseconds deadline, std::string message)
    : deadline_(deadline.count()), message_(std::move(message) + "\n") {
  thread_ = std::thread([this] { watch(); });
}

ReadWatchdog::~ReadWatchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ReadWatchdog::removeOnExpiry(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  remove_.push_back(path);
}

ReadWatchdog::Guard::Guard(ReadWatchdog* watchdog) : watchdog_(watchdog) {
  if (watchdog_ != nullptr) watchdog_->since_.store(now());
}

ReadWatchdog::Guard::~Guard() {
  if (watchdog_ == nullptr) return;
  const int64_t began = watchdog_->since_.exchange(0);
  watchdog_->spent_.fetch_add(now() - began);
}

// The time spent can grow no faster than the clock: waiting for what is
// left of the deadline never sleeps past it.
void ReadWatchdog::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    const int64_t began = since_.load();
    const int64_t spent = spent_.load() + (began != 0 ? now() - began : 0);
    if (began != 0 && spent > deadline_) expire();
    const int64_t wait = std::max<int64_t>(deadline_ - spent, began != 0 ? 1000000 : 100000000);
    wake_.wait_for(lock, std::chrono::nanoseconds(wait));
  }
}

void ReadWatchdog::expire() {
  for (const std::string& path : remove_) std::remove(path.c_str());
  ssize_t written = ::write(STDERR_FILENO, message_.data(), message_.size());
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
