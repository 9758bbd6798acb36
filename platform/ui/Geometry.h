// Points and rectangles of the windowing layer.
//
// Rectangles are left, top, right, bottom with the right and bottom edges
// excluded, as the system's code counts them: (0, 0, 10, 10) holds the
// points 0..9 in each direction. A rectangle whose right is not beyond its
// left (or bottom beyond top) is empty; the union ignores empty rectangles.
#pragma once

#include <algorithm>

namespace platform::ui {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  friend bool operator==(const Rect&, const Rect&) = default;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  Point TopLeft() const { return {left, top}; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  Rect Offset(Point d) const { return Offset(d.x, d.y); }
  // The same size at (0, 0).
  Rect AtOrigin() const { return {0, 0, Width(), Height()}; }

  static Rect FromSize(int x, int y, int cx, int cy) { return {x, y, x + cx, y + cy}; }
};

inline Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? Rect{} : r;
}

inline Rect Union(const Rect& a, const Rect& b) {
  if (a.IsEmpty()) return b.IsEmpty() ? Rect{} : b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace platform::ui
