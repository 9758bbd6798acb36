// Watches, from inside the test program, calls the code under test makes
// to the C library: process starts (posix_spawnp, fork) and sleeps
// (nanosleep, clock_nanosleep). The test program defines these functions
// itself, so its own code and the libraries it loads reach them first;
// each records the call and forwards it to the C library.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tw::test::watch {

struct SpawnCall {
  std::thread::id thread;
  std::vector<std::string> argv;
};

// Process starts seen so far (any thread).
std::vector<SpawnCall> Spawns();
int Forks();
void ClearSpawns();

// Sleeps requested by one thread: while a SleepWatch lives, the sleeps of
// the thread that made it are recorded and, with skip set, return at once.
class SleepWatch {
public:
  explicit SleepWatch(bool skip);
  ~SleepWatch();
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;
  std::vector<std::chrono::nanoseconds> Sleeps() const;
};

}  // namespace tw::test::watch
