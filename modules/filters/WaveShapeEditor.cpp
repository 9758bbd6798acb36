/*
 * Holds the wave shape's points in grid units, writes them as text and moves one with the pointer.
 * Press picks a point and notes the pointer's place, each Move shifts the point by the movement
 * since the last call and returns the new text, and Release ends the drag.
 */
#include "modules/filters/WaveShapeEditor.h"

#include <cstdio>

#include "modules/filters/WaveShapeText.h"

namespace tw {

namespace {
int Safe(int size) { return size < 1 ? 1 : size; }
}  // namespace

void WaveShapePoints::Apply(const std::string& text) { ParseWaveShapePoints(m_xy, text.c_str()); }

std::string WaveShapePoints::Text() const {
  std::string out;
  char buf[80];
  for (int i = 0; i < kPoints; ++i) {
    // Grid y runs downward, hence the swapped sign: (75, 25) is written as (2.5,2.5). One decimal
    // is one grid unit, so fractions of a unit are lost in the text.
    std::snprintf(buf, sizeof(buf), "(%3.1f,%3.1f)", double(X(i)) * 0.1 - 5.0, 5.0 - double(Y(i)) * 0.1);
    out += buf;
  }
  return out;
}

bool WaveShapePoints::Press(int w, int h, int mx, int my) {
  w = Safe(w);
  h = Safe(h);
  m_drag = -1;
  for (int i = kPoints - 1; i >= 0; --i) {
    const int px = static_cast<int>(0.01f * float(w) * X(i));
    const int py = static_cast<int>(0.01f * float(h) * Y(i));
    if (mx >= px - 3 && mx < px + 3 && my >= py - 3 && my < py + 3) {
      m_drag = i;
      m_last_x = mx;
      m_last_y = my;
      return true;
    }
  }
  return false;
}

bool WaveShapePoints::Move(int w, int h, int mx, int my, std::string& text) {
  if (m_drag < 0) return false;
  const int d = m_drag;
  // At width 200, sx is 4: 8 pixels of mouse movement shift the point by 2 units, which are drawn
  // as 4 pixels.
  const float sx = 0.02f * float(Safe(w));
  const float sy = 0.02f * float(Safe(h));
  // The end points stay at x 0 and 100; an inner point stops one unit short of its neighbours.
  const float lower = d == 0 ? 0.0f : d == kPoints - 1 ? 100.0f : X(d - 1) + 1.0f;
  const float upper = d == 0 ? 0.0f : d == kPoints - 1 ? 100.0f : X(d + 1) - 1.0f;
  float x = X(d) + float(mx - m_last_x) / sx;
  float y = Y(d) + float(my - m_last_y) / sy;
  if (!(x > lower)) x = lower;
  if (!(x < upper)) x = upper;
  if (!(y > 0.0f))
    y = 0.0f;
  else if (!(y < 100.0f))
    y = 100.0f;
  m_xy[2 * d] = x;
  m_xy[2 * d + 1] = y;
  m_last_x = mx;
  m_last_y = my;
  text = Text();
  return true;
}

bool WaveShapePoints::Release() {
  const bool was = m_drag >= 0;
  m_drag = -1;
  return was;
}

}  // namespace tw
