// ConsoleDisplay: the lines a text console shows, fed on the GUI thread
// from the ring its monitor modules print into on the audio thread.
//
// At most kLines lines are kept, oldest first. "<CLS>" clears them, any
// other line beginning with "<" is a command for the console and is not
// shown; line feeds inside a line are removed. When the ring dropped lines
// because the GUI fell behind, the display says how many.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "modules/display/ConsoleLineRing.h"

namespace tw {

class ConsoleDisplay {
public:
  static constexpr size_t kLines = 7;

  void Append(std::string line);
  // Moves every waiting line of the ring onto the display. Returns the
  // number of lines taken.
  size_t Drain(ConsoleLineRing& ring);
  const std::deque<std::string>& Lines() const { return m_lines; }

private:
  std::deque<std::string> m_lines;
  uint32_t m_dropped_shown = 0;
};

}  // namespace tw
