/*
 * Draws a chain of points as a line on the panel and tests clicks against it, and on top of that
 * keeps such a line in step with a wire between two pins. For a wire, opening registers the window
 * as the wire's listener and computes the points; later rectangle notifications recompute them
 * while the window is open. Points are stored relative to the object's rectangle, so a change to
 * the points has to be followed by a refit of that rectangle. Painting and hit testing only read
 * the points.
 */
#include "panel/widgets/MultiLine.h"

#include <algorithm>
#include <cmath>

#include "panel/controls/SegmentGeometry.h"
#include "platform/gfx/CDC.h"
#include "project/CPlug2.h"
#include "project/CUG.h"
#include "project/app/doc/CLine2.h"

// --- MultiLine -------------------------------------------------------------------

MultiLine::MultiLine() { SetFlags(VOF_OWNED_CHILD, true); }

MultiLine::~MultiLine() {
  RepaintLastRect();
  Close();
}

void MultiLine::SetFirstPoint(int x, int y) {
  m_points.clear();
  m_reserved = 0;
  m_points.push_back({x, y});
}

void MultiLine::AddPoint(int x, int y) { m_points.push_back({x, y}); }

// Points go in relative to the current rectangle and come out relative to the new one, so nothing
// moves on screen. With the rectangle at (100, 50) and points (10, 20) and (60, 20), the rectangle
// becomes (107, 63, 163, 77) and the points (3, 7) and (53, 7). A second call changes nothing,
// which is why RebuildPoints and Open may both fit the bounds.
void MultiLine::UpdateBounds() {
  if (m_points.empty()) return;
  int left = m_points[0].x, right = left, top = m_points[0].y, bottom = top;
  for (const POINT& p : m_points) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  left -= 3;
  right += 3;
  top -= 7;
  bottom += 7;
  for (POINT& p : m_points) {
    p.x -= left;
    p.y -= top;
  }
  const Rect now = GetRect();
  SetRect(Rect{left, top, right, bottom}.Offset(now.left, now.top));
}

void MultiLine::Open() {
  UpdateBounds();
  CPaintObject::Open();
}

bool MultiLine::HitTest(int x, int y) {
  // The rectangle test rejects distant clicks before the segments are walked. Fewer than two
  // points form no segment and never hit.
  if (!CPaintObject::HitTest(x, y)) return false;
  for (size_t i = 1; i < m_points.size(); ++i) {
    const POINT& a = m_points[i - 1];
    const POINT& b = m_points[i];
    if (PointOnSegment(a.x, a.y, b.x, b.y, x, y, m_width + 2)) return true;
  }
  return false;
}

void MultiLine::DrawPolyline(CDC& dc, COLORREF colour, int width) {
  if (m_points.size() < 2) return;
  // The pen is declared before the state is saved, so RestoreDC deselects it before its destructor
  // runs.
  CPen pen(PS_SOLID, width, colour);
  // Saved and restored whole: handing back the previous pen may hand back
  // one that no longer exists.
  const int saved = dc.SaveDC();
  dc.SelectObject(&pen);
  dc.MoveTo(m_points.back().x, m_points.back().y);
  for (size_t i = m_points.size() - 1; i-- > 0;) dc.LineTo(m_points[i].x, m_points[i].y);
  dc.RestoreDC(saved);
}

void MultiLine::PaintSelf(CDC& dc) { DrawPolyline(dc, m_colour, IsSelected() ? m_width * 2 : m_width); }

// --- CLineWnd --------------------------------------------------------------------

namespace {

// An open arrowhead at tip for a line coming from "from": two arms one
// width to each side and three widths back.
void DrawArrowhead(CDC& dc, POINT tip, POINT from, int width) {
  // The arms are built from the unit vector and its perpendicular. For tip (100, 50), from (50,
  // 50) and width 2, they end at (94, 52) and (94, 48).
  const double dx = tip.x - from.x, dy = tip.y - from.y;
  const double len = std::hypot(dx, dy);
  if (len == 0) return;  // no direction to point in
  const double ux = dx / len, uy = dy / len;
  for (int side : {1, -1}) {
    const double ax = tip.x - 3.0 * width * ux + side * width * -uy;
    const double ay = tip.y - 3.0 * width * uy + side * width * ux;
    dc.MoveTo(tip.x, tip.y);
    dc.LineTo(static_cast<int>(std::lround(ax)), static_cast<int>(std::lround(ay)));
  }
}

// The last point before the end that differs from it (a zero-length last
// segment has no direction of its own).
POINT DistinctNeighbour(const std::vector<POINT>& pts, bool atEnd) {
  if (atEnd) {
    for (size_t i = pts.size() - 1; i-- > 0;)
      if (pts[i].x != pts.back().x || pts[i].y != pts.back().y) return pts[i];
    // All points coincide: the end itself is returned, and DrawArrowhead then sees length 0 and
    // draws nothing.
    return pts.back();
  }
  for (size_t i = 1; i < pts.size(); ++i)
    if (pts[i].x != pts.front().x || pts[i].y != pts.front().y) return pts[i];
  return pts.front();
}

}  // namespace

CLineWnd::CLineWnd(CLine2* wire) : m_wire(wire) {
  m_width = 2;
  SetFlags(VOF_OWNED_CHILD | VOF_HIGHLIGHT_FRAME, true);
}

// Close has to run here as well: once ~MultiLine is running, its own Close call no longer reaches
// this class's override, and the wire would keep a listener that is gone.
CLineWnd::~CLineWnd() { Close(); }

void CLineWnd::RebuildPoints() {
  m_points.clear();
  m_reserved = 0;
  CPlug2* source = m_wire ? m_wire->GetSourcePlug() : nullptr;
  CPlug2* dest = m_wire ? m_wire->GetDestPlug() : nullptr;
  // Without both pins the line stays empty, so it neither paints nor takes hits; the rectangle
  // keeps its last value.
  if (!source || !dest) return;
  const Rect r = GetRect();
  POINT s{}, d{};
  source->GetPosition(s.x, s.y);
  dest->GetPosition(d.x, d.y);
  s.x -= r.left;
  s.y -= r.top;
  d.x -= r.left;
  d.y -= r.top;
  bool stubIn = dest->CountLines() > 1;
  bool stubOut = false;
  // A gap of 20 or less gets both stubs. With the output at x 100 and the input at x 115, the line
  // runs through x 100, 110, 105 and 115.
  if (s.x >= d.x - 20) stubOut = stubIn = true;
  m_points.push_back(s);
  if (stubOut) m_points.push_back({s.x + 10, s.y});
  if (stubIn) m_points.push_back({d.x - 10, d.y});
  m_points.push_back(d);
  UpdateBounds();
}

void CLineWnd::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  if (m_wire && source == static_cast<Notifier*>(m_wire)) {
    if (code == NC_RECT) {
      // A closed window can skip this, because Open recomputes the points anyway.
      if (IsOpen()) RebuildPoints();
      return;
    }
    if (code == NC_DESTROYED || code == NC_GOING_AWAY) {
      // The wire goes: so does its picture.
      source->RemoveListener(this);
      m_wire = nullptr;
      // The wire pointer is already cleared, so a Close during destruction leaves the wire alone.
      // This object may be gone after the call, hence the immediate return.
      if (parent_) parent_->DeleteChild(this);
      return;
    }
  }
  MultiLine::OnNotify(source, code, data);
}

bool CLineWnd::IsSelected() { return m_wire && m_wire->IsSelected(); }

void CLineWnd::Open() {
  if (m_wire && !m_wire->HasListener(this)) m_wire->AddListener(this);
  RebuildPoints();
  MultiLine::Open();
}

void CLineWnd::Close() {
  if (m_wire) m_wire->RemoveListener(this);
  MultiLine::Close();
}

COLORREF CLineWnd::WireColour() {
  if (!m_wire) return m_colour;
  // Marking wins over selection and type colour.
  if (m_wire->IsHighlighted()) return RGB(255, 0, 0);
  CPlug2* source = m_wire->GetSourcePlug();
  CPlug2* dest = m_wire->GetDestPlug();
  if (!source) return m_colour;
  const bool bright = (source->GetOwner() && source->GetOwner()->IsSelected()) ||
                      (dest && dest->GetOwner() && dest->GetOwner()->IsSelected());
  return CPlug2::GetTypeColour(source->GetDataType(), bright);
}

void CLineWnd::PaintSelf(CDC& dc) {
  if (m_points.size() < 2) return;
  const COLORREF colour = WireColour();
  // A selected wire grows by half, from 2 to 3, instead of doubling as a plain polyline does; the
  // arrowheads scale with the same width.
  const int width = IsSelected() ? m_width + m_width / 2 : m_width;
  DrawPolyline(dc, colour, width);
  CPen pen(PS_SOLID, width, colour);
  // Saved and restored whole: handing back the previous pen may hand back
  // one that no longer exists.
  const int saved = dc.SaveDC();
  dc.SelectObject(&pen);
  DrawArrowhead(dc, m_points.back(), DistinctNeighbour(m_points, true), width);
  CPlug2* source = m_wire ? m_wire->GetSourcePlug() : nullptr;
  if (source && source->IsGuiPlug()) DrawArrowhead(dc, m_points.front(), DistinctNeighbour(m_points, false), width);
  dc.RestoreDC(saved);
}
