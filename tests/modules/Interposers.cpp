/*
 * Defines the C library's spawn, fork and sleep functions in the test program, so that calls bound
 * to these definitions are recorded before going on to the next definition. Spawns and forks are
 * recorded from every thread; sleeps only from the thread that made the current SleepWatch, which
 * can also skip them. The records are globals shared by all watches, so only one watch should be
 * alive at a time.
 */
#include "tests/modules/Interposers.h"

#include <dlfcn.h>
#include <spawn.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace tw::test::watch {
namespace {

std::mutex g_mutex;
std::vector<SpawnCall> g_spawns;
std::atomic<int> g_forks{0};
std::atomic<bool> g_watching{false};
std::atomic<bool> g_skip{false};
std::thread::id g_watched;
std::vector<std::chrono::nanoseconds> g_sleeps;

// True when the sleep is the watched thread's: recorded, and skipped when
// asked.
bool RecordSleep(const timespec* ts) {
  if (!g_watching.load() || std::this_thread::get_id() != g_watched) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sleeps.push_back(std::chrono::seconds(ts ? ts->tv_sec : 0) + std::chrono::nanoseconds(ts ? ts->tv_nsec : 0));
  return g_skip.load();
}

template <class F>
F Next(const char* name) {
  // RTLD_NEXT searches past this object; an ordinary lookup could find the wrapper itself and
  // recurse without end.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

std::vector<SpawnCall> Spawns() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_spawns;
}
int Forks() { return g_forks.load(); }
void ClearSpawns() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_spawns.clear();
}

SleepWatch::SleepWatch(bool skip) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sleeps.clear();
  g_watched = std::this_thread::get_id();
  g_skip.store(skip);
  // Set last, because RecordSleep tests this flag before it reads g_watched without the lock.
  g_watching.store(true);
}
// The recorded sleeps stay until the next watch clears them.
SleepWatch::~SleepWatch() { g_watching.store(false); }
std::vector<std::chrono::nanoseconds> SleepWatch::Sleeps() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_sleeps;
}

}  // namespace tw::test::watch

using namespace tw::test::watch;

extern "C" {

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attr,
                 char* const argv[], char* const envp[]) {
  {
    // Copies the arguments, so the record does not depend on the caller's argv. The block ends
    // before the real spawn, which therefore runs without the lock.
    SpawnCall call{std::this_thread::get_id(), {}};
    for (char* const* a = argv; a && *a; ++a) call.argv.emplace_back(*a);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_spawns.push_back(std::move(call));
  }
  using Fn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const*,
                     char* const*);
  static Fn next = Next<Fn>("posix_spawnp");
  return next(pid, file, actions, attr, argv, envp);
}

pid_t fork() {
  // Counts attempts, failed ones included; ClearSpawns does not reset it.
  g_forks.fetch_add(1);
  using Fn = pid_t (*)();
  static Fn next = Next<Fn>("fork");
  return next();
}

int nanosleep(const timespec* req, timespec* rem) {
  if (RecordSleep(req)) return 0;
  using Fn = int (*)(const timespec*, timespec*);
  static Fn next = Next<Fn>("nanosleep");
  return next(req, rem);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* req, timespec* rem) {
  if (RecordSleep(req)) return 0;
  using Fn = int (*)(clockid_t, int, const timespec*, timespec*);
  static Fn next = Next<Fn>("clock_nanosleep");
  return next(clock, flags, req, rem);
}

}  // extern "C"
