#include "tools/plughost/ReadWatchdog.h"

#include "tools/plughost/HiddenStderr.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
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

// The monotonic clock's nanoseconds, the watcher's and the guards' time.
int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The process's resident size in bytes, -1 when it cannot be read. Read on
// the watcher's thread without allocating: the file's text lands on the
// stack ("size resident shared ...", in pages).
int64_t residentBytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[128];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  const char *const begin = text, *const end = text + n;
  const char* at = std::find(begin, end, ' ');
  int64_t pages = 0;
  if (at == end || std::from_chars(at + 1, end, pages).ec != std::errc()) return -1;
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pageSize > 0 && pages >= 0 && pages <= INT64_MAX / pageSize ? pages * pageSize : -1;
}

}  // namespace

// Never destroyed: the watcher's thread may read it while the process ends
// (exit() with a guarded call under way on another thread).
const WorkClock& WorkClock::processorTime() {
  static const ProcessorTime* const clock = new ProcessorTime;
  return *clock;
}

struct ReadWatchdog::Watcher {
  // lookBy when no call is under way: the watcher sleeps until a guard
  // wakes it.
  static constexpr int64_t kNever = INT64_MAX;

  std::mutex mutex;
  std::condition_variable wake;
  std::vector<ReadWatchdog*> watched;  // under the lock
  bool running = false;                // under the lock
  // The monotonic time by which the watcher looks next, set by the watcher
  // before it sleeps; a guard whose call needs a look sooner takes the
  // lock, brings it forward and wakes the watcher.
  std::atomic<int64_t> lookBy{kNever};
  // Calls begun, by every watchdog: a call begun while the watcher looked
  // makes it look again before it sleeps.
  std::atomic<uint64_t> starts{0};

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

  // Once this returns the watcher no longer reads `w` or its clock.
  void remove(ReadWatchdog* w) {
    std::lock_guard<std::mutex> lock(mutex);
    watched.erase(std::find(watched.begin(), watched.end(), w));
  }

  // From a guard whose call the watcher must look at by `at`.
  void wakeBy(int64_t at) {
    std::lock_guard<std::mutex> lock(mutex);
    if (lookBy.load() > at) {
      lookBy.store(at);
      wake.notify_one();
    }
  }

  // Looks at each watchdog: ends the process for a call past what it may
  // work, or past its bound on memory, and says how long the watcher may
  // wait before it must look again (a call under way cannot pass a bound
  // sooner); kNever when no call is under way.
  int64_t look() {
    // At least 0.1 ms (a read under way past the bound is looked at again
    // that often until it returns), and at most an hour: a wait the
    // clock's arithmetic holds, whatever the bounds.
    constexpr int64_t kShortestWait = 100000, kLongestWait = int64_t(3600) * 1000000000;
    int64_t wait = kNever;
    int64_t resident = -1;  // read at most once a look, when a call under way has a bound on it
    for (ReadWatchdog* w : watched) {
      const uint64_t call = w->call_.load();
      if ((call & 1) == 0) continue;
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
        if ((reads & 1) == 0 || (w->overCall_ == call && w->overReads_ != reads)) w->expire(w->tooLong_);
        w->overCall_ = call;
        w->overReads_ = reads;
      }
      const int64_t left = spent > 0 ? allowed - spent : allowed;
      int64_t soonest = left > 0 ? w->clock_.soonestGrowth(std::chrono::nanoseconds(left)).count() : 0;
      if (w->resident_ != 0) {
        if (resident < 0) resident = residentBytes();
        // Still under way: the memory is the reading's, not what the
        // plug-in took after it.
        if (resident > int64_t(w->resident_) && (w->call_.load() & 1) != 0) w->expire(w->tooLarge_);
        soonest = std::min<int64_t>(soonest, kMemoryLook.count());
      }
      wait = std::min(wait, std::clamp(soonest, kShortestWait, kLongestWait));
    }
    return wait;
  }

  // A guard reads lookBy after counting its start, and the watcher counts
  // the starts again after setting lookBy: either the guard sees when the
  // watcher means to look (and brings it forward if its call needs that),
  // or the watcher sees a call begun while it looked, and looks again.
  void watch() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      const uint64_t begun = starts.load();
      const int64_t wait = look();
      lookBy.store(wait == kNever ? kNever : steadyNow() + wait);
      if (starts.load() != begun) continue;
      for (int64_t at; (at = lookBy.load()) > steadyNow();) {
        if (at == kNever)
          wake.wait(lock);
        else
          wake.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(at)));
      }
    }
  }
};

namespace {

std::string withNewline(const std::string& line) { return line + "\n"; }

}  // namespace

ReadWatchdog::ReadWatchdog(Bounds bounds, Lines lines, const WorkClock& clock)
    : bound_(bounds.work.count()),
      resident_(bounds.residentBytes),
      tooLong_(withNewline(lines.tooLong)),
      tooLarge_(withNewline(lines.tooLarge)),
      outOfMemory_(withNewline(lines.outOfMemory)),
      clock_(clock) {
  Watcher::get().add(this);
}

ReadWatchdog::~ReadWatchdog() { Watcher::get().remove(this); }

void ReadWatchdog::removeOnExpiry(const std::string& path) {
  std::lock_guard<std::mutex> lock(Watcher::get().mutex);
  remove_.push_back(path);
}

void ReadWatchdog::outOfMemory() {
  std::lock_guard<std::mutex> lock(Watcher::get().mutex);
  expire(outOfMemory_);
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
  watcher.starts.fetch_add(1);
  if (const int64_t at = w.soonestLook(); watcher.lookBy.load() > at) watcher.wakeBy(at);
}

int64_t ReadWatchdog::soonestLook() const {
  int64_t soonest = clock_.soonestGrowth(std::chrono::nanoseconds(bound_)).count();
  if (resident_ != 0) soonest = std::min<int64_t>(soonest, kMemoryLook.count());
  return steadyNow() + soonest;
}

ReadWatchdog::Guard::~Guard() {
  if (watchdog_ == nullptr || --watchdog_->depth_ != 0) return;
  watchdog_->call_.fetch_add(1, std::memory_order_release);  // even: none is
}

// Under the watcher's lock. Nothing here allocates: the line was made with
// the watchdog.
void ReadWatchdog::expire(const std::string& line) {
  for (const std::string& path : remove_) std::remove(path.c_str());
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

std::optional<uint64_t> readMemoryOverride() {
  const char* text = std::getenv("PLUGHOST_READ_MEMORY");
  if (text == nullptr) return std::nullopt;
  const char* end = text + std::strlen(text);
  uint64_t mib = 0;
  const auto [stop, error] = std::from_chars(text, end, mib);
  if (error != std::errc() || stop != end || mib < kLeastReadMiB || mib > kMostReadMiB)
    throw std::runtime_error("PLUGHOST_READ_MEMORY must be a whole number of MiB from " +
                             std::to_string(kLeastReadMiB) + " to " + std::to_string(kMostReadMiB) + ": got '" + text +
                             "'");
  return mib << 20;
}

uint64_t readMemoryBound() {
  if (const auto bytes = readMemoryOverride()) return *bytes;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  uint64_t usable = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
  for (const int limit : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit r{};
    if (getrlimit(limit, &r) == 0 && r.rlim_cur != RLIM_INFINITY && (usable == 0 || r.rlim_cur < usable))
      usable = r.rlim_cur;
  }
  return usable / 2;
}

}  // namespace tw::plughost
