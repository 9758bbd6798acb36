/*
 * Draws lines, shapes, text and pixel copies in the manner of GDI onto a cairo image surface.
 * Callers pass logical coordinates, and the viewport offset turns them into device coordinates, in
 * which the clip rectangle is kept. Rectangles, thin lines and blits write the pixel memory
 * directly, while wide lines, ellipses, polygon fills and glyphs go through a cairo context. Both
 * routes share one surface, so GetBits flushes cairo before direct access and MarkDirty reports
 * the writes afterwards. Tools, colours, clip and position form one state value that SaveDC and
 * RestoreDC copy as a whole.
 */
#include "platform/gfx/CDC.h"
#include "platform/gfx/TextProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <utility>

#include "platform/classlib/Text.h"

namespace {

// The face is built by the lambda on the first call and then shared: new contexts start with it,
// and selecting a stock font returns to it. Initialisation of a function-local static is
// thread-safe, so contexts may be created on several threads at once.
const std::shared_ptr<const platform::FontFace>& DefaultFace() {
  static const std::shared_ptr<const platform::FontFace> face = [] {
    CFont font;
    LOGFONT lf;
    lf.lfHeight = -12;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    font.CreateFontIndirect(&lf);
    return font.Face();
  }();
  return face;
}

// Dash patterns of the styled one-pixel pens (on, off, on, off, ...).
struct Dashes {
  // Points into the static arrays of DashesOf, so copies of this struct stay valid. Null stands
  // for an unbroken line.
  const int* lengths;
  int count;
};
// The lengths of each pattern add up to 24 or to a divisor of it (dots: 3 + 3 = 6). ThinLine keeps
// its phase modulo 24, so a new pattern must keep to this or it would jump at each wrap.
Dashes DashesOf(int style) {
  static const int dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6}, dashDotDot[] = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return {dash, 2};
    case PS_DOT: return {dot, 2};
    case PS_DASHDOT: return {dashDot, 4};
    case PS_DASHDOTDOT: return {dashDotDot, 6};
    default: return {nullptr, 0};
  }
}

// Whether step `phase` of a styled line is drawn, and its period.
bool DashOn(const Dashes& d, int phase) {
  // Walks the runs until the phase falls inside one; even runs are ink, odd ones gaps. PS_DASHDOT
  // at phase 16: 16 - 9 = 7, 7 - 6 = 1, and 1 < 3 in run 2, so it is drawn. The pattern must not
  // be empty, or the modulo below divides by zero.
  int period = 0;
  for (int i = 0; i < d.count; ++i) period += d.lengths[i];
  int p = phase % period;
  for (int i = 0; i < d.count; ++i) {
    if (p < d.lengths[i]) return i % 2 == 0;
    p -= d.lengths[i];
  }
  return true;
}

// Works on whole 32-bit values, so the complements also flip the top byte. Blit therefore masks
// the result to 24 bits and sets the top byte itself. A code without a case leaves the destination
// as it was.
std::uint32_t RopPixel(std::uint32_t rop, std::uint32_t s, std::uint32_t d) {
  switch (rop) {
    case SRCCOPY: return s;
    case SRCPAINT: return s | d;
    case SRCAND: return s & d;
    case SRCINVERT: return s ^ d;
    case SRCERASE: return s & ~d;
    case NOTSRCCOPY: return ~s;
    case DSTINVERT: return ~d;
    case BLACKNESS: return 0;
    case WHITENESS: return 0xFFFFFF;
    default: return d;
  }
}

}  // namespace

// The font must be set from the start, because GetCurrentFace and the text methods dereference it
// without a test.
CDC::CDC() { m_state.font = DefaultFace(); }

CDC::CDC(CBitmap& target) : CDC() { AttachSurface(&target); }

// Releases the context and this object's own reference to the surface. The selected bitmap is not
// owned and stays untouched.
CDC::~CDC() {
  if (m_cairo) cairo_destroy(m_cairo);
  if (m_surface) cairo_surface_destroy(m_surface);
}

// A cairo context is tied to the surface it was made for, so it is dropped here and Cairo() makes
// a new one on demand. The extra reference keeps the pixels alive independently of the bitmap
// object. The clip restarts as the whole new surface, while pen, brush, font and viewport carry
// over. With a null bitmap the context has no surface and an empty clip.
void CDC::AttachSurface(CBitmap* bitmap) {
  if (m_cairo) cairo_destroy(m_cairo);
  m_cairo = nullptr;
  if (m_surface) cairo_surface_destroy(m_surface);
  m_surface = nullptr;
  m_bitmap = bitmap;
  if (bitmap && bitmap->Surface()) m_surface = cairo_surface_reference(bitmap->Surface());
  m_state.clip = SurfaceRect();
}

CRect CDC::SurfaceRect() const {
  if (!m_surface) return CRect();
  return CRect(0, 0, cairo_image_surface_get_width(m_surface), cairo_image_surface_get_height(m_surface));
}

// Null is a real selection here: it detaches the surface. For pens, brushes and fonts, null leaves
// the current selection in place.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  CBitmap* previous = m_bitmap;
  AttachSurface(bitmap);
  return previous;
}

namespace {

// Selects a pen or brush: the context keeps a copy of its value and the
// pointer to hand back when the next one is selected.
template <class T>
T* SelectValue(T* object, T& value, T*& selected) {
  // Because the value is copied, later changes to the object do not reach the context until it is
  // selected again. The returned pointer is null when a stock object was selected before.
  T* previous = selected;
  if (object) {
    value = *object;
    selected = object;
  }
  return previous;
}

}  // namespace

CPen* CDC::SelectObject(CPen* pen) { return SelectValue(pen, m_state.pen, m_state.penObject); }

CBrush* CDC::SelectObject(CBrush* brush) { return SelectValue(brush, m_state.brush, m_state.brushObject); }

// Shares the face rather than pointing into the CFont, so drawing goes on working after that
// object is gone. A font without a face is ignored, but the previous pointer is still returned.
CFont* CDC::SelectObject(CFont* font) {
  CFont* previous = m_state.fontObject;
  if (font && font->Face()) {
    m_state.font = font->Face();
    m_state.fontObject = font;
  }
  return previous;
}

CGdiObject* CDC::SelectStockObject(int index) {
  switch (index) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH: {
      // Indexed directly by the stock number, since the GDI constants WHITE_BRUSH to BLACK_BRUSH
      // run from 0 to 4. NULL_BRUSH is 5, past the end, so the condition must choose it before the
      // table is read.
      static const int greys[] = {255, 192, 128, 64, 0};
      CGdiObject* previous = m_state.brushObject;
      m_state.brush = index == NULL_BRUSH ? CBrush::Null() : CBrush(RGB(greys[index], greys[index], greys[index]));
      // Stock tools have no object to hand back, so the next selection returns null for them.
      m_state.brushObject = nullptr;
      return previous;
    }
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN: {
      CGdiObject* previous = m_state.penObject;
      m_state.pen =
          index == NULL_PEN ? CPen(PS_NULL, 1, 0) : CPen(PS_SOLID, 1, index == WHITE_PEN ? RGB(255, 255, 255) : 0);
      m_state.penObject = nullptr;
      return previous;
    }
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
      CGdiObject* previous = m_state.fontObject;
      m_state.font = DefaultFace();
      m_state.fontObject = nullptr;
      return previous;
    }
    default: return nullptr;
  }
}

// Returns the one-based level that RestoreDC accepts. The selected bitmap and the running dash
// phase are not part of the saved state.
int CDC::SaveDC() {
  m_saved.push_back(m_state);
  return static_cast<int>(m_saved.size());
}

bool CDC::RestoreDC(int saved) {
  // Negative values count back from the newest level: with three levels saved, -1 becomes 3 + 1 -
  // 1 = 3 and -3 becomes 1. Zero and levels that do not exist fail below without changing
  // anything.
  if (saved < 0) saved = static_cast<int>(m_saved.size()) + 1 + saved;
  if (saved < 1 || saved > static_cast<int>(m_saved.size())) return false;
  m_state = m_saved[static_cast<size_t>(saved - 1)];
  // Drops the restored level together with the ones saved after it, so a level can be restored
  // once.
  m_saved.resize(static_cast<size_t>(saved - 1));
  // Another bitmap may have been selected since the save. Without this cut the old clip could
  // reach past a smaller surface, and the direct pixel writes rely on the clip lying inside it.
  m_state.clip.IntersectRect(m_state.clip, SurfaceRect());
  return true;
}

CPoint CDC::SetViewportOrg(int x, int y) {
  const CPoint previous = m_state.viewport;
  m_state.viewport = CPoint(x, y);
  return previous;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  return SetViewportOrg(m_state.viewport.x + dx, m_state.viewport.y + dy);
}

// The top byte is cut off, so the stored colour is plain red, green and blue; the old colour is
// returned.
COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(m_state.textColour, c & 0xFFFFFFu); }
COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(m_state.bkColour, c & 0xFFFFFFu); }
// A value other than TRANSPARENT counts as OPAQUE, so the later comparisons meet just these two
// modes.
int CDC::SetBkMode(int mode) { return std::exchange(m_state.bkMode, mode == TRANSPARENT ? TRANSPARENT : OPAQUE); }
unsigned CDC::SetTextAlign(unsigned flags) { return std::exchange(m_state.textAlign, flags); }
int CDC::SetPolyFillMode(int mode) { return std::exchange(m_state.fillMode, mode == WINDING ? WINDING : ALTERNATE); }

// Edges may come in swapped order; they are sorted before the shift. The mapping is a pure offset,
// so sizes are the same in logical and device units.
CRect CDC::ToDevice(const RECT& r) const {
  CRect d(r);
  d.NormalizeRect();
  d.OffsetRect(m_state.viewport);
  return d;
}

int CDC::GetClipBox(RECT* rect) const {
  const CRect box = GetClipBox();
  if (rect) *rect = box;
  return box.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

// Turns the device clip back into logical coordinates. An empty clip gives a zero rectangle
// instead of an empty one shifted by the viewport.
CRect CDC::GetClipBox() const {
  if (m_state.clip.IsRectEmpty()) return CRect();
  CRect box = m_state.clip;
  box.OffsetRect(-m_state.viewport.x, -m_state.viewport.y);
  return box;
}

// Can only shrink the clip. The result is stored in device coordinates, so moving the viewport
// later does not move the clip with it.
int CDC::IntersectClipRect(int l, int t, int r, int b) {
  m_state.clip.IntersectRect(m_state.clip, ToDevice(CRect(l, t, r, b)));
  return m_state.clip.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

// Starts again from the whole surface, so unlike IntersectClipRect it can also widen the clip.
// Null removes the restriction altogether.
int CDC::SelectClipRgn(const RECT* rect) {
  m_state.clip = SurfaceRect();
  if (rect) m_state.clip.IntersectRect(m_state.clip, ToDevice(*rect));
  return m_state.clip.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

bool CDC::PtVisible(int x, int y) const {
  return m_state.clip.PtInRect(CPoint(x + m_state.viewport.x, y + m_state.viewport.y));
}

// The flush makes cairo finish pending drawing before the memory is touched. Code that writes
// through the pointer must call MarkDirty afterwards. Null without a surface.
std::uint32_t* CDC::GetBits() const {
  if (!m_surface) return nullptr;
  cairo_surface_flush(m_surface);
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(m_surface));
}

// Cairo gives the stride in bytes, and the pixels here take four bytes each. Rows may be padded,
// so index rows with this value and not with the width.
int CDC::StridePixels() const { return m_surface ? cairo_image_surface_get_stride(m_surface) / 4 : 0; }

CSize CDC::GetSurfaceSize() const { return SurfaceRect().Size(); }

// Tells cairo that the memory changed behind its back; otherwise it could go on using what it had
// cached of the surface.
void CDC::MarkDirty() {
  if (m_surface) cairo_surface_mark_dirty(m_surface);
}

// A COLORREF carries no alpha. On a surface with an alpha channel the pixel must be made opaque,
// or it would count as fully transparent when the surface is blended later.
std::uint32_t CDC::PixelValue(COLORREF c) const {
  std::uint32_t p = ColorrefToPixel(c);
  if (m_surface && cairo_image_surface_get_format(m_surface) == CAIRO_FORMAT_ARGB32) p |= 0xFF000000u;
  return p;
}

// The clip lies inside the surface and is empty without one, so this single test also guards the
// memory access. The surface is not marked dirty here; callers do that once after their last
// pixel.
void CDC::PutPixelDevice(int dx, int dy, std::uint32_t pixel) {
  if (!m_state.clip.PtInRect(CPoint(dx, dy))) return;
  GetBits()[static_cast<size_t>(dy) * static_cast<size_t>(StridePixels()) + static_cast<size_t>(dx)] = pixel;
}

// Takes device coordinates with right and bottom excluded. The rectangle is passed by value
// because the intersection overwrites it, and that cut is what keeps the row addresses within the
// surface.
void CDC::FillDeviceRect(CRect device, std::uint32_t pixel) {
  if (!m_surface || !device.IntersectRect(device, m_state.clip)) return;
  std::uint32_t* bits = GetBits();
  const size_t stride = static_cast<size_t>(StridePixels());
  for (int y = device.top; y < device.bottom; ++y)
    std::fill(bits + static_cast<size_t>(y) * stride + static_cast<size_t>(device.left),
              bits + static_cast<size_t>(y) * stride + static_cast<size_t>(device.right), pixel);
  MarkDirty();
}

// Returns the colour without its top byte, or CLR_INVALID when the point lies outside the clip or
// there is no surface.
COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
  if (!m_surface) return CLR_INVALID;
  const int dx = x + m_state.viewport.x, dy = y + m_state.viewport.y;
  if (!m_state.clip.PtInRect(CPoint(dx, dy))) return CLR_INVALID;
  PutPixelDevice(dx, dy, PixelValue(c));
  MarkDirty();
  return c & 0xFFFFFFu;
}

// Reading obeys the clip too: a pixel that exists on the surface but lies outside the clip gives
// CLR_INVALID.
COLORREF CDC::GetPixel(int x, int y) const {
  if (!m_surface) return CLR_INVALID;
  const int dx = x + m_state.viewport.x, dy = y + m_state.viewport.y;
  if (!m_state.clip.PtInRect(CPoint(dx, dy))) return CLR_INVALID;
  const std::uint32_t p =
      GetBits()[static_cast<size_t>(dy) * static_cast<size_t>(StridePixels()) + static_cast<size_t>(dx)];
  return PixelToColorref(p & 0xFFFFFFu);
}

// Makes the context on first use and resets transform, clip, path, operator and antialiasing on
// each call, so it follows the current state. Line width, source, font and fill rule persist from
// earlier drawing, so callers set the ones they need. The context stays owned by this object.
cairo_t* CDC::Cairo() {
  if (!m_surface) return nullptr;
  if (!m_cairo) m_cairo = cairo_create(m_surface);
  cairo_t* cr = m_cairo;
  // The clip is in device coordinates, so it must be laid down under the identity matrix. The
  // viewport offset follows, and from then on paths are given in logical coordinates.
  cairo_identity_matrix(cr);
  cairo_reset_clip(cr);
  cairo_new_path(cr);
  const CRect& c = m_state.clip;
  cairo_rectangle(cr, c.left, c.top, c.Width(), c.Height());
  cairo_clip(cr);
  cairo_translate(cr, m_state.viewport.x, m_state.viewport.y);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // Shapes get hard edges as in GDI; DrawTextLine switches smoothing on for glyphs.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  return cr;
}

namespace {
void SetSource(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}
}  // namespace

namespace {

// round(k * d / n) with halves rounded up; n > 0, |d| <= n, 0 <= k < n.
// The products need more than 64 bits for lines across the whole int range.
long long RoundedStep(long long k, long long d, long long n) {
  // Computes floor((2kd + n) / 2n). Integer division cuts towards zero, so negative numerators
  // need the second form. For k = 1, d = -3, n = 4: a = -2, b = 8, and -((2 + 7) / 8) = -1, the
  // rounding of -0.75.
  const __int128 a = static_cast<__int128>(2) * k * d + n, b = static_cast<__int128>(2) * n;
  return static_cast<long long>(a >= 0 ? a / b : -((-a + b - 1) / b));
}

// Every pattern repeats after this many pixels.
constexpr int kDashPeriod = 24;

}  // namespace

// A one-pixel line from (x0, y0) towards (x1, y1) in logical coordinates;
// the end point itself is not drawn. Pixel k of the n = max(|dx|, |dy|)
// pixels lies at start + k * d / n on each axis, rounded (halves up), so
// each pixel can be found on its own: only the steps whose pixels can fall
// inside the clip are visited, however long the line is.
void CDC::ThinLine(int x0, int y0, int x1, int y1) {
  // Widened before the subtraction, since the difference of two ints can exceed the int range.
  const long long dx = static_cast<long long>(x1) - x0, dy = static_cast<long long>(y1) - y0;
  const long long n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  if (n == 0) return;
  const long long sx = static_cast<long long>(x0) + m_state.viewport.x,
                  sy = static_cast<long long>(y0) + m_state.viewport.y;
  const CRect& clip = m_state.clip;
  const int phase = m_dashPhase;
  // Advances by the full length before any clipping, so the pattern on the next segment does not
  // depend on how much of this one was visible.
  m_dashPhase = static_cast<int>((m_dashPhase + n) % kDashPeriod);
  if (clip.IsRectEmpty()) return;
  // The steps whose coordinate on the major axis lies inside the clip.
  const bool xMajor = (dx < 0 ? -dx : dx) == n;
  const long long start = xMajor ? sx : sy, d = xMajor ? dx : dy;
  const long long lo = xMajor ? clip.left : clip.top, hi = xMajor ? clip.right : clip.bottom;
  // On the major axis each step moves exactly one pixel, so the clip edges convert directly to
  // step numbers. With start = -10, d = 100 and a clip from 0 to 50, the steps run from 10 to 59.
  // Going backwards from 60 they run from 11 to 60.
  long long kFirst = d > 0 ? lo - start : start - (hi - 1);
  long long kLast = d > 0 ? hi - 1 - start : start - lo;
  // Steps before the start or from the end point onwards do not belong to the line. If nothing is
  // left, first exceeds last and the loop does not run.
  kFirst = std::max(kFirst, 0LL);
  kLast = std::min(kLast, n - 1);
  const CPen& pen = m_state.pen;
  const std::uint32_t colour = PixelValue(pen.m_colour);
  // Gaps of a styled line are painted in the background colour in OPAQUE mode and left alone in
  // TRANSPARENT mode.
  const std::uint32_t gap = PixelValue(m_state.bkColour);
  const Dashes dashes = DashesOf(pen.m_style);
  for (long long k = kFirst; k <= kLast; ++k) {
    const long long x = sx + RoundedStep(k, dx, n);
    const long long y = sy + RoundedStep(k, dy, n);
    // The step range covers just the major axis, so the minor one is tested here. The test is made
    // in 64 bits, before the casts to int below.
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
    const bool on = !dashes.lengths || DashOn(dashes, static_cast<int>((phase + k) % kDashPeriod));
    if (on)
      PutPixelDevice(static_cast<int>(x), static_cast<int>(y), colour);
    else if (m_state.bkMode == OPAQUE)
      PutPixelDevice(static_cast<int>(x), static_cast<int>(y), gap);
  }
  MarkDirty();
}

// Round caps reach past both ends, so the end point is covered here, unlike in ThinLine. No dash
// pattern is set: wide pens of every style draw solid.
void CDC::WideLine(int x0, int y0, int x1, int y1) {
  cairo_t* cr = Cairo();
  if (!cr) return;
  cairo_set_line_width(cr, m_state.pen.m_width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  SetSource(cr, m_state.pen.m_colour);
  // Through the pixel centres, so an odd width covers whole pixels.
  cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
  cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
  cairo_stroke(cr);
  cairo_surface_flush(m_surface);
}

// Starts a new figure: the dash pattern begins again, whereas successive LineTo calls carry it on
// around corners.
CPoint CDC::MoveTo(int x, int y) {
  const CPoint previous = m_state.position;
  m_state.position = CPoint(x, y);
  m_dashPhase = 0;
  return previous;
}

// The position moves even when nothing can be drawn, so later segments still start in the right
// place.
bool CDC::LineTo(int x, int y) {
  const CPoint from = m_state.position;
  m_state.position = CPoint(x, y);
  if (!m_surface || m_state.pen.IsNull()) return true;
  if (m_state.pen.m_width <= 1)
    ThinLine(from.x, from.y, x, y);
  else
    WideLine(from.x, from.y, x, y);
  return true;
}

// Joins the points with LineTo, so a dash pattern runs on through the corners. The current
// position is put back afterwards, because a polyline neither starts from it nor changes it.
bool CDC::Polyline(const POINT* points, int count) {
  if (!points || count < 2) return false;
  const CPoint saved = m_state.position;
  MoveTo(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
  m_state.position = saved;
  return true;
}

void CDC::FillRect(const RECT& r, const CBrush* brush) {
  if (!brush || brush->IsNull()) return;
  FillDeviceRect(ToDevice(r), PixelValue(brush->m_colour));
}

void CDC::FillSolidRect(const RECT& r, COLORREF c) {
  FillDeviceRect(ToDevice(r), PixelValue(c));
  m_state.bkColour = c & 0xFFFFFFu;  // as GDI does: FillSolidRect sets the background colour
}

// The frame lies inside the rectangle, one pixel thick. Corners are painted twice, which is
// harmless because the fill overwrites and does not blend.
void CDC::FrameRect(const RECT& r, const CBrush* brush) {
  if (!brush || brush->IsNull()) return;
  const CRect d = ToDevice(r);
  if (d.IsRectEmpty()) return;
  const std::uint32_t p = PixelValue(brush->m_colour);
  FillDeviceRect(CRect(d.left, d.top, d.right, d.top + 1), p);
  FillDeviceRect(CRect(d.left, d.bottom - 1, d.right, d.bottom), p);
  FillDeviceRect(CRect(d.left, d.top, d.left + 1, d.bottom), p);
  FillDeviceRect(CRect(d.right - 1, d.top, d.right, d.bottom), p);
}

// The top-right and bottom-left corners belong to the second colour. For a 10 by 10 rectangle at
// the origin, the top line covers x = 0 to 8, and the right column takes x = 9 over the full
// height.
void CDC::Draw3dRect(const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  const CRect d = ToDevice(r);
  if (d.IsRectEmpty()) return;
  const std::uint32_t tl = PixelValue(topLeft), br = PixelValue(bottomRight);
  FillDeviceRect(CRect(d.left, d.top, d.right - 1, d.top + 1), tl);
  FillDeviceRect(CRect(d.left, d.top, d.left + 1, d.bottom - 1), tl);
  FillDeviceRect(CRect(d.right - 1, d.top, d.right, d.bottom), br);
  FillDeviceRect(CRect(d.left, d.bottom - 1, d.right, d.bottom), br);
}

void CDC::InvertRect(const RECT& r) {
  CRect d = ToDevice(r);
  if (!m_surface || !d.IntersectRect(d, m_state.clip)) return;
  std::uint32_t* bits = GetBits();
  const size_t stride = static_cast<size_t>(StridePixels());
  for (int y = d.top; y < d.bottom; ++y)
    for (int x = d.left; x < d.right; ++x) {
      std::uint32_t& p = bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
      // Flips the colour bits and keeps the top byte, so alpha is unchanged and a second call over
      // the same area restores the picture.
      p = (p & 0xFF000000u) | (~p & 0xFFFFFFu);
    }
  MarkDirty();
}

void CDC::DrawFocusRect(const RECT& r) {
  const CRect d = ToDevice(r);
  if (!m_surface || d.IsRectEmpty()) return;
  std::uint32_t* bits = GetBits();
  const size_t stride = static_cast<size_t>(StridePixels());
  // Inverting is its own undo: drawing the same focus rectangle again removes it. For the same
  // reason a pixel visited twice in one call would cancel out.
  auto invert = [&](int x, int y) {
    if (!m_state.clip.PtInRect(CPoint(x, y))) return;
    std::uint32_t& p = bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
    p = (p & 0xFF000000u) | (~p & 0xFFFFFFu);
  };
  // Every pixel of the outline whose x + y is even, each once.
  for (int x = d.left; x < d.right; ++x) {
    if ((x + d.top) % 2 == 0) invert(x, d.top);
    // When the rectangle is one pixel high, its bottom row is its top row and must not be inverted
    // again; the same holds for the right column below.
    if (d.bottom - 1 > d.top && (x + d.bottom - 1) % 2 == 0) invert(x, d.bottom - 1);
  }
  // Leaves out the first and last rows, whose corner pixels were handled by the loop above.
  for (int y = d.top + 1; y < d.bottom - 1; ++y) {
    if ((d.left + y) % 2 == 0) invert(d.left, y);
    if (d.right - 1 > d.left && (d.right - 1 + y) % 2 == 0) invert(d.right - 1, y);
  }
  MarkDirty();
}

bool CDC::Rectangle(int l, int t, int r, int b) {
  if (!m_surface) return false;
  const CRect d = ToDevice(CRect(l, t, r, b));
  const CPen& pen = m_state.pen;
  if (pen.IsNull()) {
    // GDI: without an outline the figure is one pixel smaller.
    if (!m_state.brush.IsNull())
      FillDeviceRect(CRect(d.left, d.top, d.right - 1, d.bottom - 1), PixelValue(m_state.brush.m_colour));
    return true;
  }
  // A pen of width 0 still draws one pixel. The interior is filled first, inset by the pen width:
  // a 10 by 10 figure with a pen of 2 fills from 2 up to, not including, 8.
  const int w = std::max(1, pen.m_width);
  if (!m_state.brush.IsNull())
    FillDeviceRect(CRect(d.left + w, d.top + w, d.right - w, d.bottom - w), PixelValue(m_state.brush.m_colour));
  if (d.IsRectEmpty()) return true;
  // PS_INSIDEFRAME is drawn like a solid pen, since the outline lies within the rectangle anyway.
  // Styles on pens wider than one pixel are drawn solid.
  if (w == 1 && pen.m_style != PS_SOLID && pen.m_style != PS_INSIDEFRAME) {
    // Styled outline: one pattern around the figure.
    const CPoint vp = m_state.viewport;
    const CPoint saved = m_state.position;
    // Back to logical coordinates, because ThinLine adds the viewport itself. Right and bottom are
    // excluded edges, so the last pixel inside is one less.
    const int L = d.left - vp.x, T = d.top - vp.y, R = d.right - 1 - vp.x, B = d.bottom - 1 - vp.y;
    const POINT outline[] = {{L, T}, {R, T}, {R, B}, {L, B}, {L, T}};
    // The pattern starts at the top-left corner for each figure and runs on through the four
    // sides. ThinLine leaves out its end point, so each side supplies the corner it starts from.
    m_dashPhase = 0;
    for (int i = 1; i < 5; ++i) ThinLine(outline[i - 1].x, outline[i - 1].y, outline[i].x, outline[i].y);
    m_state.position = saved;
    return true;
  }
  // The outline lies inside the rectangle, w pixels thick.
  const std::uint32_t p = PixelValue(pen.m_colour);
  FillDeviceRect(CRect(d.left, d.top, d.right, d.top + w), p);
  FillDeviceRect(CRect(d.left, d.bottom - w, d.right, d.bottom), p);
  FillDeviceRect(CRect(d.left, d.top, d.left + w, d.bottom), p);
  FillDeviceRect(CRect(d.right - w, d.top, d.right, d.bottom), p);
  return true;
}

// Keeps the path after filling, so callers clear it before they begin the next one. The fill rule
// is whatever is currently set on the context.
void CDC::FillPath(cairo_t* cr, COLORREF colour) {
  SetSource(cr, colour);
  cairo_fill_preserve(cr);
}

bool CDC::Ellipse(int l, int t, int r, int b) {
  cairo_t* cr = Cairo();
  if (!cr) return false;
  CRect box(l, t, r, b);
  box.NormalizeRect();
  const CPen& pen = m_state.pen;
  // Without an outline the figure shrinks by one pixel, as in Rectangle.
  if (pen.IsNull()) {
    box.right -= 1;
    box.bottom -= 1;
  }
  if (box.IsRectEmpty()) return true;
  const double w = pen.IsNull() ? 0.0 : std::max(1, pen.m_width);
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  // Builds an ellipse drawn in by the given inset and reports whether anything is left. The radius
  // test must come before the scaling: a zero scale is not invertible and would put the context
  // into an error state.
  auto path = [&](double inset) {
    const double rx = box.Width() / 2.0 - inset, ry = box.Height() / 2.0 - inset;
    cairo_new_path(cr);
    if (rx <= 0 || ry <= 0) return false;
    // The scaling applies to the construction of the path alone. If it were still active at the
    // stroke, the pen would be stretched along with the ellipse.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    return true;
  };
  // The fill is inset by the whole pen width and the stroke by half of it, so the outline stays
  // inside the box. For width 20 and a pen of 2, the fill has radius 8 and the stroke, centred on
  // 9, covers 8 to 10.
  if (!m_state.brush.IsNull() && path(w)) FillPath(cr, m_state.brush.m_colour);
  if (w > 0 && path(w / 2.0)) {
    cairo_set_line_width(cr, w);
    SetSource(cr, pen.m_colour);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
  cairo_surface_flush(m_surface);
  return true;
}

// Two points are enough for an outline, but the fill needs three. It is painted before the
// outline, so the pen stays on top.
bool CDC::Polygon(const POINT* points, int count) {
  if (!points || count < 2) return false;
  cairo_t* cr = Cairo();
  if (!cr) return false;
  if (!m_state.brush.IsNull() && count >= 3) {
    cairo_new_path(cr);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, m_state.fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    FillPath(cr, m_state.brush.m_colour);
    cairo_new_path(cr);
    cairo_surface_flush(m_surface);
  }
  if (!m_state.pen.IsNull()) {
    const CPoint saved = m_state.position;
    MoveTo(points[0].x, points[0].y);
    // The modulo leads the last step back to the first point and closes the figure. The current
    // position is restored below.
    for (int i = 1; i <= count; ++i) LineTo(points[i % count].x, points[i % count].y);
    m_state.position = saved;
  }
  return true;
}

// ---------------------------------------------------------------- text

const platform::FontFace& CDC::GetCurrentFace() const { return *m_state.font; }

// Used on both the measuring and the drawing context, so that widths measured in advance match the
// glyphs drawn. Metrics hinting gives whole-pixel advances. Cairo copies the options, so they are
// destroyed here.
void CDC::SetFont(cairo_t* cr) const {
  const platform::FontFace& f = *m_state.font;
  cairo_set_font_face(cr, f.face);
  cairo_set_font_size(cr, f.emSize);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

namespace {

// A scratch context for measuring, one per thread: a cairo context is not
// for concurrent use, and editors of several plug-in instances may measure
// text on threads of their own at once.
cairo_t* MeasureContext() {
  struct Scratch {
    cairo_t* cr = nullptr;
    Scratch() {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
      cr = cairo_create(s);
      // The context holds its own reference to the surface, which therefore lives until the
      // context is destroyed at the end of the thread.
      cairo_surface_destroy(s);
    }
    ~Scratch() { cairo_destroy(cr); }
  };
  thread_local Scratch scratch;
  return scratch.cr;
}

}  // namespace

// Works without a surface, as it measures on the scratch context. The width is the pen advance,
// not the extent of the ink. Empty text still has the height of a line, and the height is rounded
// in the same way as tmHeight, so the two agree.
CSize CDC::GetTextExtent(std::string_view text) const {
  cairo_t* cr = MeasureContext();
  SetFont(cr);
  cairo_font_extents_t fe{};
  cairo_font_extents(cr, &fe);
  const int height = static_cast<int>(std::lround(fe.ascent)) + static_cast<int>(std::lround(fe.descent));
  if (text.empty()) return CSize(0, height);
  const std::string utf8 = platform::Cp1252ToUtf8(text);
  cairo_text_extents_t te{};
  cairo_text_extents(cr, utf8.c_str(), &te);
  return CSize(static_cast<int>(std::lround(te.x_advance)), height);
}

bool CDC::GetTextMetrics(TEXTMETRIC* tm) const {
  if (!tm) return false;
  cairo_t* cr = MeasureContext();
  SetFont(cr);
  cairo_font_extents_t fe{};
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t x{};
  cairo_text_extents(cr, "x", &x);
  tm->tmAscent = static_cast<int>(std::lround(fe.ascent));
  tm->tmDescent = static_cast<int>(std::lround(fe.descent));
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  // The part of the line height beyond the em size, not below zero: ascent 11, descent 3 and em
  // size 12 give 2.
  tm->tmInternalLeading = std::max(0, tm->tmHeight - static_cast<int>(std::lround(m_state.font->emSize)));
  tm->tmExternalLeading = std::max(0, static_cast<int>(std::lround(fe.height)) - tm->tmHeight);
  // The advance of "x" stands in for an average over the whole font.
  tm->tmAveCharWidth = static_cast<int>(std::lround(x.x_advance));
  tm->tmMaxCharWidth = static_cast<int>(std::lround(fe.max_x_advance));
  tm->tmWeight = m_state.font->weight;
  return true;
}

// Draws one line with its top-left (or the alignment's reference point) at
// logical (x, y), filling the background first in OPAQUE mode.
void CDC::DrawTextLine(int x, int y, std::string_view text) {
  cairo_t* cr = Cairo();
  if (!cr) return;
  const CSize extent = GetTextExtent(text);
  TEXTMETRIC tm;
  GetTextMetrics(&tm);
  const unsigned align = m_state.textAlign;
  int left = x;
  // In GDI's flags TA_CENTER contains the TA_RIGHT bit, and TA_BASELINE contains the TA_BOTTOM
  // bit. The combined values must be compared in full and tested first, or centred text would come
  // out right-aligned.
  if ((align & TA_CENTER) == TA_CENTER)
    left = x - extent.cx / 2;
  else if (align & TA_RIGHT)
    left = x - extent.cx;
  int top = y;
  if ((align & TA_BASELINE) == TA_BASELINE)
    top = y - tm.tmAscent;
  else if (align & TA_BOTTOM)
    top = y - tm.tmHeight;
  if (m_state.bkMode == OPAQUE) {
    FillDeviceRect(ToDevice(CRect(left, top, left + extent.cx, top + tm.tmHeight)), PixelValue(m_state.bkColour));
    cr = Cairo();
  }
  if (text.empty()) return;
  platform::gfx::TextProbe::Report(text, ToDevice(CRect(left, top, left + extent.cx, top + tm.tmHeight)), m_state.clip,
                                   m_surface, GetSurfaceSize());
  SetFont(cr);
  // Overrides the hard edges that Cairo() sets for shapes.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  SetSource(cr, m_state.textColour);
  const std::string utf8 = platform::Cp1252ToUtf8(text);
  // Cairo places text by its baseline, so the ascent is added to the top edge.
  cairo_move_to(cr, left, top + tm.tmAscent);
  cairo_show_text(cr, utf8.c_str());
  cairo_new_path(cr);
  cairo_surface_flush(m_surface);
  const platform::FontFace& f = *m_state.font;
  // Line thickness grows with the font, one pixel at least: an em size of 28 gives 2.
  const int thickness = std::max(1, static_cast<int>(std::lround(f.emSize / 14)));
  const std::uint32_t ink = PixelValue(m_state.textColour);
  if (f.underline) {
    // Half the descent below the baseline, but at least one pixel so that it does not touch the
    // baseline: ascent 11 and descent 4 put it 13 rows below the top.
    const int uy = top + tm.tmAscent + std::max(1, tm.tmDescent / 2);
    FillDeviceRect(ToDevice(CRect(left, uy, left + extent.cx, uy + thickness)), ink);
  }
  if (f.strikeOut) {
    // A third of the ascent above the baseline: with an ascent of 12, 8 rows below the top.
    const int sy = top + tm.tmAscent - tm.tmAscent / 3;
    FillDeviceRect(ToDevice(CRect(left, sy, left + extent.cx, sy + thickness)), ink);
  }
}

bool CDC::TextOut(int x, int y, std::string_view text) {
  if (!m_surface) return false;
  // The x and y arguments go unused in this mode. Successive left-aligned calls join up, since the
  // position advances by the measured width.
  if (m_state.textAlign & TA_UPDATECP) {
    // Written at the current position, which then moves past the text.
    DrawTextLine(m_state.position.x, m_state.position.y, text);
    m_state.position.x += GetTextExtent(text).cx;
    return true;
  }
  DrawTextLine(x, y, text);
  return true;
}

bool CDC::ExtTextOut(int x, int y, unsigned options, const RECT* rect, std::string_view text) {
  if (!m_surface) return false;
  // The rectangle is filled before the text, which would otherwise be covered. ETO_CLIPPED then
  // narrows the clip for the text alone, and the old clip is put back at the end.
  if (rect && (options & ETO_OPAQUE)) FillDeviceRect(ToDevice(*rect), PixelValue(m_state.bkColour));
  const State saved = m_state;
  if (rect && (options & ETO_CLIPPED)) IntersectClipRect(*rect);
  DrawTextLine(x, y, text);
  m_state.clip = saved.clip;
  return true;
}

namespace {

// The text without '&' prefixes ("&&" stays one '&').
std::string StripPrefixes(std::string_view text) {
  // "&File && more" becomes "File & more". The second '&' of a pair is skipped so that it is not
  // taken for a new prefix, and a single '&' at the end is dropped.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

int CDC::DrawText(std::string_view text, RECT* rect, unsigned format) {
  if (!rect) return 0;
  std::string body = (format & DT_NOPREFIX) ? std::string(text) : StripPrefixes(text);
  // With the carriage returns gone, "\r\n" breaks a line once, at the '\n'.
  body.erase(std::remove(body.begin(), body.end(), '\r'), body.end());
  // A tab becomes a single blank; there are no tab stops.
  if (format & DT_EXPANDTABS) std::replace(body.begin(), body.end(), '\t', ' ');
  const CRect box(*rect);
  const int maxWidth = box.Width();
  std::vector<std::string> lines;
  if (format & DT_SINGLELINE) {
    std::replace(body.begin(), body.end(), '\n', ' ');
    lines.push_back(body);
  } else {
    size_t start = 0;
    for (;;) {
      const size_t nl = body.find('\n', start);
      std::string line = body.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if ((format & DT_WORDBREAK) && GetTextExtent(line).cx > maxWidth) {
        // Breaks at blanks so each piece fits (a single long word stays whole).
        std::string current;
        // Greedy filling: words are added while the piece still fits. If "one two" fits and "one
        // two three" does not, the pieces are "one two" and "three". The blank at the break is
        // dropped.
        size_t pos = 0;
        while (pos < line.size()) {
          size_t end = line.find(' ', pos);
          if (end == std::string::npos) end = line.size();
          const std::string word = line.substr(pos, end - pos);
          const std::string candidate = current.empty() ? word : current + " " + word;
          // The test for an empty piece keeps a first word that is too wide from pushing an empty
          // line ahead of itself.
          if (!current.empty() && GetTextExtent(candidate).cx > maxWidth) {
            lines.push_back(current);
            current = word;
          } else {
            current = candidate;
          }
          pos = end + 1;
        }
        lines.push_back(current);
      } else {
        lines.push_back(line);
      }
      // The text after the last '\n' counts as a line even when it is empty, so a trailing '\n'
      // adds to the height and empty text still gives one line.
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  TEXTMETRIC tm;
  GetTextMetrics(&tm);
  const int lineHeight = tm.tmHeight;
  const int total = lineHeight * static_cast<int>(lines.size());
  // Measures only: right and bottom are set from the text, the top-left corner stays, and nothing
  // is drawn. The wrapping above has already used the original width.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, static_cast<int>(GetTextExtent(line).cx));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  if (!m_surface) return total;
  int y = box.top;
  // If the text is taller than the box, the offset turns negative and the text sticks out evenly
  // above and below, cut by the clip unless DT_NOCLIP is given.
  if (format & DT_VCENTER)
    y = box.top + (box.Height() - total) / 2;
  else if (format & DT_BOTTOM)
    y = box.bottom - total;
  const State saved = m_state;
  if (!(format & DT_NOCLIP)) IntersectClipRect(box);
  // The positions below are top-left corners, so an alignment chosen by the caller must not shift
  // them again. It is restored at the end together with the clip.
  m_state.textAlign = TA_LEFT | TA_TOP;
  for (std::string& line : lines) {
    // Takes characters off the end until the rest fits with the dots; the text is 8-bit, so one
    // step removes one character. If not even the dots fit, they are drawn alone and the clip cuts
    // them.
    if ((format & DT_END_ELLIPSIS) && GetTextExtent(line).cx > maxWidth) {
      while (!line.empty() && GetTextExtent(line + "...").cx > maxWidth) line.pop_back();
      line += "...";
    }
    const int width = GetTextExtent(line).cx;
    int x = box.left;
    if (format & DT_CENTER)
      x = box.left + (box.Width() - width) / 2;
    else if (format & DT_RIGHT)
      x = box.right - width;
    DrawTextLine(x, y, line);
    y += lineHeight;
  }
  m_state.clip = saved.clip;
  m_state.textAlign = saved.textAlign;
  return total;
}

// ---------------------------------------------------------------- blits

CDC::SourceView CDC::ViewOf(const CDC* src, int& sx, int& sy) const {
  // Shifts sx and sy by the source's viewport, turning them into surface coordinates for Blit.
  // Callers store the view in a statement of its own: within one argument list the order of
  // evaluation is unspecified, and Blit could receive the unshifted values. The source's clip
  // plays no part.
  SourceView v;
  if (!src || !src->m_surface) return v;
  v.bits = src->GetBits();
  v.stride = src->StridePixels();
  v.width = cairo_image_surface_get_width(src->m_surface);
  v.height = cairo_image_surface_get_height(src->m_surface);
  v.alpha = cairo_image_surface_get_format(src->m_surface) == CAIRO_FORMAT_ARGB32;
  sx += src->m_state.viewport.x;
  sy += src->m_state.viewport.y;
  return v;
}

// A bitmap has no viewport, so its coordinates are used as they are. The view does not own the
// pixels and is meant for the duration of one blit.
CDC::SourceView CDC::ViewOf(const CBitmap* src) {
  SourceView v;
  if (!src || !src->IsCreated()) return v;
  v.bits = src->GetBits();
  v.stride = src->StridePixels();
  v.width = src->GetWidth();
  v.height = src->GetHeight();
  v.alpha = src->HasAlpha();
  return v;
}

// Every destination pixel inside the clip reads the source pixel that maps
// onto it (nearest neighbour when sizes differ); pixels whose source lies
// outside the source surface are left alone. When source and destination
// are the same surface, the source rectangle is copied first, so the two
// may overlap.
bool CDC::Blit(int x, int y, int w, int h, const SourceView& source, int sx, int sy, int sw, int sh,
               const BlitParams& params) {
  if (!m_surface || w <= 0 || h <= 0) return false;
  // These operations ignore the source, so they work with a null source as well.
  const bool needsSource = !(params.mode == BlitMode::rop && (params.rop == BLACKNESS || params.rop == WHITENESS ||
                                                              params.rop == DSTINVERT || params.rop == PATCOPY));
  if (needsSource && (!source.bits || sw <= 0 || sh <= 0)) return false;
  CRect dest = ToDevice(CRect(x, y, x + w, y + h));
  // The unclipped rectangle is kept because the scaling is measured from its corner. Measured from
  // the clipped one, the picture would slide whenever part of it is hidden.
  const CRect full = dest;
  if (!dest.IntersectRect(dest, m_state.clip)) return true;
  std::uint32_t* bits = GetBits();
  const size_t stride = static_cast<size_t>(StridePixels());

  // Source column of each destination column (-1: outside the source).
  std::vector<int> columns(static_cast<size_t>(dest.Width()), -1);
  SourceView src = source;
  std::vector<std::uint32_t> snapshot;
  if (needsSource) {
    for (int col = dest.left; col < dest.right; ++col) {
      // Enlarging 5 source columns to 10, destination column 4 reads 4 * 5 / 10 = 2. The product
      // is formed in 64 bits. Columns are worked out once here and used again for each row.
      const long long c = sx + static_cast<long long>(col - full.left) * sw / w;
      if (c >= 0 && c < src.width) columns[static_cast<size_t>(col - dest.left)] = static_cast<int>(c);
    }
    // Without the copy, an overlapping move would read pixels that this same call has already
    // overwritten.
    if (src.bits == bits) {
      snapshot.assign(src.bits, src.bits + static_cast<size_t>(src.stride) * static_cast<size_t>(src.height));
      src.bits = snapshot.data();
    }
  }
  const bool destAlpha = cairo_image_surface_get_format(m_surface) == CAIRO_FORMAT_ARGB32;
  // Direct writes must leave pixels opaque on a destination with an alpha channel; otherwise the
  // top byte stays zero.
  const std::uint32_t top = destAlpha ? 0xFF000000u : 0;
  const std::uint32_t brush = ColorrefToPixel(m_state.brush.m_colour);
  const int constAlpha = params.blend.SourceConstantAlpha;
  // The top byte counts as alpha only if the caller asks for it and the source format has such a
  // channel.
  const bool perPixelAlpha = (params.blend.AlphaFormat & AC_SRC_ALPHA) && src.alpha;
  for (int row = dest.top; row < dest.bottom; ++row) {
    std::uint32_t* d = bits + static_cast<size_t>(row) * stride;
    if (!needsSource) {
      for (int col = dest.left; col < dest.right; ++col)
        d[col] = top | ((params.rop == PATCOPY ? brush : RopPixel(params.rop, 0, d[col])) & 0xFFFFFFu);
      continue;
    }
    const long long srcRow = sy + static_cast<long long>(row - full.top) * sh / h;
    if (srcRow < 0 || srcRow >= src.height) continue;
    const std::uint32_t* s = src.bits + static_cast<size_t>(srcRow) * static_cast<size_t>(src.stride);
    const std::uint32_t* maskRow = nullptr;
    if (params.mode == BlitMode::mask) {
      // The mask is addressed by the distance from the source origin, so it moves in step with the
      // source. Pixels that fall outside the mask are left alone.
      const long long mr = params.maskY + (srcRow - sy);
      if (mr < 0 || mr >= params.maskHeight) continue;
      maskRow = params.maskBits + static_cast<size_t>(mr) * static_cast<size_t>(params.maskStride);
    }
    for (int col = dest.left; col < dest.right; ++col) {
      const int c = columns[static_cast<size_t>(col - dest.left)];
      if (c < 0) continue;
      const std::uint32_t p = s[c];
      std::uint32_t& out = d[col];
      switch (params.mode) {
        case BlitMode::rop: out = top | (RopPixel(params.rop, p, out) & 0xFFFFFFu); break;
        case BlitMode::key:
          if ((p & 0xFFFFFFu) != params.key) out = top | (p & 0xFFFFFFu);
          break;
        case BlitMode::mask: {
          const long long mc = params.maskX + (c - sx);
          if (mc >= 0 && mc < params.maskWidth && (maskRow[mc] & 0xFFFFFFu) != 0) out = top | (p & 0xFFFFFFu);
          break;
        }
        case BlitMode::alpha: {
          // Premultiplied source over the destination, as GDI blends.
          const int a = (perPixelAlpha ? static_cast<int>(p >> 24) : 255) * constAlpha / 255;
          std::uint32_t blended = top;
          for (int shift = 0; shift <= 16; shift += 8) {
            const int sc = static_cast<int>((p >> shift) & 0xFF) * constAlpha / 255;
            const int dc = static_cast<int>((out >> shift) & 0xFF);
            blended |= static_cast<std::uint32_t>(std::min(255, sc + dc * (255 - a) / 255)) << shift;
          }
          // Stored after the loop, because each round still reads the old destination pixel.
          out = blended;
          break;
        }
      }
    }
  }
  MarkDirty();
  return true;
}

bool CDC::BitBlt(int x, int y, int w, int h, const CDC* src, int sx, int sy, std::uint32_t rop) {
  const SourceView v = ViewOf(src, sx, sy);
  BlitParams p;
  p.rop = rop;
  return Blit(x, y, w, h, v, sx, sy, w, h, p);
}

bool CDC::BitBlt(int x, int y, int w, int h, const CBitmap* src, int sx, int sy, std::uint32_t rop) {
  BlitParams p;
  p.rop = rop;
  return Blit(x, y, w, h, ViewOf(src), sx, sy, w, h, p);
}

// Negative sizes do not mirror the picture as in GDI; Blit refuses them and returns false.
bool CDC::StretchBlt(int x, int y, int w, int h, const CDC* src, int sx, int sy, int sw, int sh, std::uint32_t rop) {
  const SourceView v = ViewOf(src, sx, sy);
  BlitParams p;
  p.rop = rop;
  return Blit(x, y, w, h, v, sx, sy, sw, sh, p);
}

// The key is converted to the pixel layout in which Blit compares it. Scaling picks existing
// source pixels and mixes none, so the match stays exact at other sizes too.
bool CDC::TransparentBlt(int x, int y, int w, int h, const CDC* src, int sx, int sy, int sw, int sh, COLORREF key) {
  const SourceView v = ViewOf(src, sx, sy);
  BlitParams p;
  p.mode = BlitMode::key;
  p.key = ColorrefToPixel(key);
  return Blit(x, y, w, h, v, sx, sy, sw, sh, p);
}

// Copies the source pixels whose mask pixel is not black. Source and destination have the same
// size, so mask and picture run one to one. Without a created mask nothing is drawn.
bool CDC::MaskBlt(int x, int y, int w, int h, const CDC* src, int sx, int sy, const CBitmap& mask, int mx, int my) {
  const SourceView v = ViewOf(src, sx, sy);
  const SourceView m = ViewOf(&mask);
  if (!m.bits) return false;
  BlitParams p;
  p.mode = BlitMode::mask;
  p.maskBits = m.bits;
  p.maskStride = m.stride;
  p.maskWidth = m.width;
  p.maskHeight = m.height;
  p.maskX = mx;
  p.maskY = my;
  return Blit(x, y, w, h, v, sx, sy, w, h, p);
}

// The constant alpha applies to the whole picture, and per-pixel alpha comes on top if the blend
// asks for it and the source has it.
bool CDC::AlphaBlend(int x, int y, int w, int h, const CDC* src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend) {
  const SourceView v = ViewOf(src, sx, sy);
  BlitParams p;
  p.mode = BlitMode::alpha;
  p.blend = blend;
  return Blit(x, y, w, h, v, sx, sy, sw, sh, p);
}

// Takes sx and sy as bitmap coordinates; otherwise it blends like the version above.
bool CDC::AlphaBlend(int x, int y, int w, int h, const CBitmap* src, int sx, int sy, int sw, int sh,
                     BLENDFUNCTION blend) {
  BlitParams p;
  p.mode = BlitMode::alpha;
  p.blend = blend;
  return Blit(x, y, w, h, ViewOf(src), sx, sy, sw, sh, p);
}
