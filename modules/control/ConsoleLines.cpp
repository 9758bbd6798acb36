/*
 * Carries text lines from one writing thread to one reading thread through two counters that only
 * grow; their difference is the number of waiting lines.
 */
#include "modules/control/ConsoleLines.h"

#include <cstring>

namespace tw {

bool ConsoleLineRing::Push(const char* text) {
  const size_t head = m_head.load(std::memory_order_relaxed);
  if (head - m_tail.load(std::memory_order_acquire) >= kLines) {
    m_dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  auto& slot = m_lines[head % kLines];
  std::strncpy(slot.data(), text, kLineBytes - 1);
  slot[kLineBytes - 1] = '\0';
  // Release publishes the copied text before the new head, matching the acquire load in Pop.
  m_head.store(head + 1, std::memory_order_release);
  return true;
}

bool ConsoleLineRing::Pop(std::string& line) {
  const size_t tail = m_tail.load(std::memory_order_relaxed);
  if (tail == m_head.load(std::memory_order_acquire)) return false;
  line.assign(m_lines[tail % kLines].data());
  m_tail.store(tail + 1, std::memory_order_release);
  return true;
}

}  // namespace tw
