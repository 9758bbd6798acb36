/*
 * Passes text between two threads with counters that only count up; the slot is the counter modulo
 * kLines, and a difference of kLines means full.
 */
#include "modules/display/ConsoleLineRing.h"

#include <cstring>

namespace tw {

bool ConsoleLineRing::Put(const char* text) {
  const uint32_t w = m_write.load(std::memory_order_relaxed);
  if (w - m_read.load(std::memory_order_acquire) >= kLines) {
    m_dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  char* slot = m_text[w % kLines];
  const size_t n = text ? strnlen(text, kLineBytes - 1) : 0;
  if (n) std::memcpy(slot, text, n);
  slot[n] = '\0';
  // Released after the text is written, so a reader that sees the new count sees the whole line.
  m_write.store(w + 1, std::memory_order_release);
  return true;
}

bool ConsoleLineRing::Take(std::string& line) {
  const uint32_t r = m_read.load(std::memory_order_relaxed);
  if (r == m_write.load(std::memory_order_acquire)) return false;
  line.assign(m_text[r % kLines]);
  // Frees the slot only once its text is copied.
  m_read.store(r + 1, std::memory_order_release);
  return true;
}

}  // namespace tw
