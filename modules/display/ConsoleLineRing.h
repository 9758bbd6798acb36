// ConsoleLineRing: text lines handed from the audio thread to the GUI
// thread without a lock or a heap call.
//
// A fixed ring of kLines slots of kLineBytes bytes each. One thread writes
// (Put), one thread reads (Take). A line that does not fit is cut; a line
// written while every slot is taken is dropped and counted, so a module
// that prints in a loop can neither block nor grow memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tw {

class ConsoleLineRing {
public:
  static constexpr size_t kLines = 256;
  static constexpr size_t kLineBytes = 160;

  // Audio thread (the one writer). False when the ring was full.
  bool Put(const char* text);
  // GUI thread (the one reader). False when no line waits.
  bool Take(std::string& line);
  // Lines dropped because the ring was full.
  uint32_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
  char m_text[kLines][kLineBytes] = {};
  std::atomic<uint32_t> m_write{0};
  std::atomic<uint32_t> m_read{0};
  std::atomic<uint32_t> m_dropped{0};
};

}  // namespace tw
