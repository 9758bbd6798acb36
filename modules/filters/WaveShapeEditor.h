// WaveShapePoints: the 11 draggable points of the point wave-shape editor,
// in grid units (x 0..100 for -5..+5 V in, y 0..100 for +5..-5 V out), and
// the pointer rules that move them. Every editor keeps its own drag state.
// GUI thread.
#pragma once

#include <string>

namespace tw {

class WaveShapePoints {
public:
  static constexpr int kPoints = 11;
  static constexpr const char* kIdentityText =
      "(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,0.0)(1.0,1.0)(2.0,2.0)(3.0,3.0)(4.0,4.0)(5.0,5.0)";

  // Reads the groups of a point text; points without a group keep theirs.
  void Apply(const std::string& text);
  // The text of all 11 points, one decimal each.
  std::string Text() const;

  float X(int i) const { return m_xy[2 * i]; }
  float Y(int i) const { return m_xy[2 * i + 1]; }
  int DragPoint() const { return m_drag; }

  // w x h is the drawing area (sizes below 1 count as 1). Press starts a
  // drag when (mx, my) lies within 3 pixels of a point (the highest index
  // wins) and returns whether it did.
  bool Press(int w, int h, int mx, int my);
  // Moves the dragged point by half the mouse's movement within its bounds
  // and returns true with the new point text in text; false without a drag.
  bool Move(int w, int h, int mx, int my, std::string& text);
  // Ends a drag; true when one was running.
  bool Release();

private:
  float m_xy[2 * kPoints] = {};
  int m_drag = -1;
  int m_last_x = 0;
  int m_last_y = 0;
};

}  // namespace tw
