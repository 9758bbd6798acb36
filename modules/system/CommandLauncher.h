// CommandLauncher: starts operating-system command lines for the audio
// thread, on a worker thread of its own.
//
// The audio thread must not fork or spawn a process (that can take
// milliseconds and touches the whole process's memory map), so Request only
// copies the command line into a free slot of a fixed ring and posts a
// semaphore; the worker takes the slots in order and starts each command
// with posix_spawnp and an argument vector (the line split by the Windows
// rules for quotes; no shell ever sees it), in the launcher's working
// folder. The host's current folder is never changed. A command that
// cannot be started is reported through the message sink by the worker.
//
// Threads: construction and destruction on the build / GUI thread (they
// start and join the worker); Request on the audio thread (no lock, no heap
// call); the counters from any thread.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace tw {

class CommandLauncher {
public:
  static constexpr size_t kSlots = 8;
  static constexpr size_t kMaxCommandBytes = 4096;

  explicit CommandLauncher(std::string workingFolder);
  ~CommandLauncher();
  CommandLauncher(const CommandLauncher&) = delete;
  CommandLauncher& operator=(const CommandLauncher&) = delete;

  // Audio thread. Queues the command line; false (and counted as refused)
  // when it is empty, longer than kMaxCommandBytes - 1 or every slot waits.
  bool Request(std::string_view commandLine);

  // Commands queued so far (the worker may not have taken them yet).
  uint32_t Requested() const { return m_write.load(); }
  uint32_t Started() const { return m_started.load(); }
  uint32_t Failed() const { return m_failed.load(); }
  uint32_t Refused() const { return m_refused.load(); }
  const std::string& WorkingFolder() const { return m_folder; }

private:
  struct Slot {
    char text[kMaxCommandBytes];
    uint32_t length;
  };
  void Run();

  std::string m_folder;
  Slot m_slots[kSlots];
  std::atomic<uint32_t> m_write{0};
  std::atomic<uint32_t> m_read{0};
  std::atomic<uint32_t> m_started{0};
  std::atomic<uint32_t> m_failed{0};
  std::atomic<uint32_t> m_refused{0};
  std::atomic<bool> m_quit{false};
  sem_t m_wake;
  std::thread m_thread;
};

}  // namespace tw
