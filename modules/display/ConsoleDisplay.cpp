/*
 * Filters incoming lines into a short list; Drain empties the ring through Append, then reports
 * new losses.
 */
#include "modules/display/ConsoleDisplay.h"

#include <algorithm>

namespace tw {

void ConsoleDisplay::Append(std::string line) {
  // Done before the command test, so <CLS> with a line feed around it still clears.
  line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
  if (!line.empty() && line[0] == '<') {
    if (line == "<CLS>") m_lines.clear();
    return;
  }
  m_lines.push_back(std::move(line));
  while (m_lines.size() > kLines) m_lines.pop_front();
}

size_t ConsoleDisplay::Drain(ConsoleLineRing& ring) {
  size_t n = 0;
  std::string line;
  while (ring.Take(line)) {
    Append(line);
    ++n;
  }
  const uint32_t dropped = ring.Dropped();
  // Only the increase is reported: a count going from 3 to 8 shows 5 lines lost.
  if (dropped != m_dropped_shown) {
    Append("(" + std::to_string(dropped - m_dropped_shown) + " lines lost)");
    m_dropped_shown = dropped;
  }
  return n;
}

}  // namespace tw
