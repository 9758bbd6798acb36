// Points, sizes, rectangles and colours as the drawing code uses them.
//
// Rectangles are (left, top, right, bottom) with right and bottom exclusive:
// a rectangle (0, 0, 10, 10) covers 10 x 10 pixels. Colours are COLORREF
// values 0x00BBGGRR (red in the low byte), the form skins and stored
// projects carry. Pixels in a surface are the other way round, 0x00RRGGBB.
#pragma once

#include <algorithm>
#include <cstdint>

typedef std::uint32_t COLORREF;

inline constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
inline constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// A COLORREF as a surface pixel 0x00RRGGBB and back.
inline constexpr std::uint32_t ColorrefToPixel(COLORREF c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline constexpr COLORREF PixelToColorref(std::uint32_t p) {
  return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

struct POINT {
  std::int32_t x;
  std::int32_t y;
};

struct SIZE {
  std::int32_t cx;
  std::int32_t cy;
};

struct RECT {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

class CPoint : public POINT {
public:
  constexpr CPoint() : POINT{0, 0} {}
  constexpr CPoint(int x_, int y_) : POINT{x_, y_} {}
  constexpr CPoint(POINT p) : POINT(p) {}
  constexpr CPoint operator+(CPoint o) const { return CPoint(x + o.x, y + o.y); }
  constexpr CPoint operator-(CPoint o) const { return CPoint(x - o.x, y - o.y); }
  constexpr CPoint& operator+=(CPoint o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  constexpr CPoint& operator-=(CPoint o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  constexpr bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
};

class CSize : public SIZE {
public:
  constexpr CSize() : SIZE{0, 0} {}
  constexpr CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
  constexpr CSize(SIZE s) : SIZE(s) {}
  constexpr bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};

class CRect : public RECT {
public:
  constexpr CRect() : RECT{0, 0, 0, 0} {}
  constexpr CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  constexpr CRect(const RECT& r) : RECT(r) {}
  constexpr CRect(CPoint topLeft, CSize size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr CSize Size() const { return CSize(Width(), Height()); }
  constexpr CPoint TopLeft() const { return CPoint(left, top); }
  constexpr CPoint BottomRight() const { return CPoint(right, bottom); }
  constexpr CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // Empty when it covers no pixel (also when turned inside out).
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  constexpr bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  constexpr bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }

  void SetRect(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void OffsetRect(CPoint d) { OffsetRect(d.x, d.y); }
  void InflateRect(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
  }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // The overlap of a and b; an empty result is (0, 0, 0, 0). True when not
  // empty.
  bool IntersectRect(const RECT& a, const RECT& b) {
    CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
    if (r.IsRectEmpty()) {
      SetRectEmpty();
      return false;
    }
    *this = r;
    return true;
  }
  // The smallest rectangle holding both; empty inputs are ignored.
  bool UnionRect(const RECT& a, const RECT& b) {
    const CRect ca(a), cb(b);
    if (ca.IsRectEmpty())
      *this = cb;
    else if (cb.IsRectEmpty())
      *this = ca;
    else
      *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom));
    if (IsRectEmpty()) {
      SetRectEmpty();
      return false;
    }
    return true;
  }
};
