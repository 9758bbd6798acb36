/*
 * Passes command lines from one requesting thread to a worker through a ring of fixed slots.
 * Request fills a slot, then advances m_write and posts the semaphore; Run copies the slot out,
 * advances m_read and starts the command. Both counters run freely and are reduced to a slot index
 * only on use.
 */
#include "modules/system/CommandLauncher.h"

#include <cerrno>
#include <cstring>

#include "platform/win/MessageSink.h"
#include "platform/win/Process.h"

namespace tw {

CommandLauncher::CommandLauncher(std::string workingFolder) : m_folder(std::move(workingFolder)) {
  // The semaphore has to exist before the worker starts waiting on it.
  sem_init(&m_wake, 0, 0);
  m_thread = std::thread([this] { Run(); });
}

CommandLauncher::~CommandLauncher() {
  m_quit.store(true);
  sem_post(&m_wake);
  if (m_thread.joinable()) m_thread.join();
  sem_destroy(&m_wake);
}

bool CommandLauncher::Request(std::string_view commandLine) {
  const uint32_t w = m_write.load(std::memory_order_relaxed);
  if (commandLine.empty() || commandLine.size() >= kMaxCommandBytes ||
      w - m_read.load(std::memory_order_acquire) >= kSlots) {
    m_refused.fetch_add(1);
    return false;
  }
  Slot& slot = m_slots[w % kSlots];
  std::memcpy(slot.text, commandLine.data(), commandLine.size());
  slot.length = static_cast<uint32_t>(commandLine.size());
  m_write.store(w + 1, std::memory_order_release);
  // sem_post neither blocks nor allocates.
  sem_post(&m_wake);
  return true;
}

void CommandLauncher::Run() {
  for (;;) {
    while (sem_wait(&m_wake) != 0 && errno == EINTR) {
    }
    for (;;) {
      const uint32_t r = m_read.load(std::memory_order_relaxed);
      if (r == m_write.load(std::memory_order_acquire)) break;
      const Slot& slot = m_slots[r % kSlots];
      const std::string line(slot.text, slot.length);
      // The slot is given back as soon as its text is copied, so a slow process start does not
      // keep it occupied.
      m_read.store(r + 1, std::memory_order_release);
      const platform::StartResult result = platform::StartCommandLine(line, m_folder);
      if (result.started) {
        m_started.fetch_add(1);
      } else {
        // Counted after the message is posted, so whoever sees the count
        // also finds the message.
        platform::MessageSink::Post("OS Command : " + result.error);
        m_failed.fetch_add(1);
      }
    }
    // Checked only once the ring is empty, so commands queued before destruction are still
    // started.
    if (m_quit.load()) return;
  }
}

}  // namespace tw
