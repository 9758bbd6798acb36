// How DSP modules print to a console on the panel ("MIDI Monitor").
//
// The console document owns a ConsoleLineRing: a fixed-capacity single-
// producer single-consumer ring of short text lines. The DSP module writes
// lines on the audio thread without lock or allocation (a full ring drops
// the line and counts it) and asks for a GUI refresh; the console takes the
// lines on the GUI thread when it refreshes. The console document offers
// the ring through IConsoleTarget, which the DSP module finds on its
// document twin.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>

namespace tw {

class ConsoleLineRing {
public:
  static constexpr size_t kLines = 256;
  static constexpr size_t kLineBytes = 96;  // longer lines are cut

  // Audio thread (one writer). False when the ring is full.
  bool Push(const char* text);
  // GUI thread (one reader). False when no line waits.
  bool Pop(std::string& line);
  int Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
  std::array<std::array<char, kLineBytes>, kLines> m_lines{};
  std::atomic<size_t> m_head{0};
  std::atomic<size_t> m_tail{0};
  std::atomic<int> m_dropped{0};
};

class IConsoleTarget {
public:
  virtual ConsoleLineRing& ConsoleLines() = 0;

protected:
  ~IConsoleTarget() = default;
};

}  // namespace tw
