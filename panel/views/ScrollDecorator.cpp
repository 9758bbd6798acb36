/*
 * Measures a child against the frame, derives two scroll bars from the excess, and moves and
 * paints the child by the scroll position. SetRect and Open lead to UpdateScrollBars, which sets
 * the visible area and the bar ranges. Scroll codes and the wheel limit their target by those
 * ranges and then go through SetScrollPosition, which keeps scrollPos_ and both bars equal and
 * tells the child.
 */
#include "panel/views/ScrollDecorator.h"

#include <algorithm>

#include "panel/views/CMyView.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Input.h"
#include "project/app/doc/CContainer.h"

ScrollDecorator::ScrollDecorator() { SetFlags(VOF_FILL_ROW | VOF_FILL_COLUMN | VOF_OWNED_CHILD, true); }

CVisualOb* ScrollDecorator::GetChild() {
  ChildList* list = GetChildList();
  return list->empty() ? nullptr : list->front();
}

void ScrollDecorator::Open() {
  CHostWnd::Open();
  UpdateScrollBars();
}

int PortalScrollMode(CVisualOb* ob, int fallback) {
  for (CVisualOb* p = ob; p; p = p->GetParent())
    if (auto* source = dynamic_cast<tw::panel::ScrollModeSource*>(p)) return source->GetScrollMode();
  return fallback;
}

void ScrollDecorator::SetRect(const Rect& r) {
  if (CVisualOb* child = GetChild()) {
    // The child gets its preferred size, not the frame's, so it can be larger than the visible
    // area. This comes before UpdateScrollBars, which measures the child.
    Point pref = child->GetPreferredSize();
    child->SetRect({0, 0, pref.x, pref.y});
  }
  CWndOb::SetRect(r);
  UpdateScrollBars();
}

CVisualOb::Point ScrollDecorator::GetPreferredSize() {
  // The present mode is the fallback, so a frame with no sub-panel above it keeps what
  // SetScrollMode gave it.
  scrollMode_ = PortalScrollMode(CVisualOb::GetParent(), scrollMode_);
  if (scrollMode_ != 3) return {kBarSize, kBarSize};
  CVisualOb* child = GetChild();
  Point pref = child ? child->GetPreferredSize() : Point{};
  int w = std::min(pref.x, kLargestFrame), h = std::min(pref.y, kLargestFrame);
  // A side cut at the limit needs a bar, which takes its room from the other side: contents of
  // 1200 x 300 give 1000 x 316.
  if (pref.x > w) h += kBarSize;
  if (pref.y > h) w += kBarSize;
  return {w, h};
}

// Takes the position as given; the callers in this class limit it first. The child is told only of
// a real change and only once the window exists.
void ScrollDecorator::SetScrollPosition(int x, int y) {
  const Point old = scrollPos_;
  scrollPos_ = {x, y};
  bars_[kHorz].position = x;
  bars_[kVert].position = y;
  // The thumbs moved, and the contents when the position changed.
  if (IsCreated()) platform::ui::Window::Invalidate();
  CVisualOb* child = GetChild();
  if (!child || (old.x == x && old.y == y) || !IsCreated()) return;
  child->OnNotify(nullptr, 13, reinterpret_cast<intptr_t>(&scrollPos_));
}

void ScrollDecorator::UpdateScrollBars() {
  const int hb = kBarSize, vb = kBarSize;
  clientRect_ = CWndOb::GetRect().AtOrigin();
  const int w = clientRect_.Width(), h = clientRect_.Height();
  int cw = 0, ch = 0;
  CVisualOb* child = GetChild();
  if (scrollMode_ < 0) {
    if (child) {
      Point p = child->GetPreferredSize();
      cw = p.x, ch = p.y;
    }
  } else if (scrollMode_ == 1) {
    cw = w, ch = h;
  } else if (child) {
    Point p = child->GetChildrenExtent();
    cw = p.x, ch = p.y;
  }
  showHorz_ = showVert_ = true;
  if (cw > w || ch > h) {
    // An overflow of up to one bar's room does not bring up a bar by itself: with w = 200,
    // contents 210 wide stay without a horizontal bar.
    if (w + vb >= cw) showHorz_ = false;
    if (h + hb >= ch) showVert_ = false;
  } else {
    showHorz_ = showVert_ = false;
  }
  // A bar stays while the frame is scrolled along it.
  if (scrollPos_.x != 0) showHorz_ = true;
  if (scrollPos_.y != 0) showVert_ = true;
  if (showHorz_) clientRect_.bottom -= hb;
  if (showVert_) clientRect_.right -= vb;
  // Measured after the bars have taken their room, so the range also reaches what they cover.
  const int ex = std::max(0, cw - clientRect_.Width()), ey = std::max(0, ch - clientRect_.Height());
  // Contents 300 wide in a visible width of 200 leave an excess of 100: maximum 125, page 25, and
  // Limit() gives 101.
  bars_[kHorz] = {0, ex + ex / 4, ex / 4, bars_[kHorz].position};
  bars_[kVert] = {0, ey + ey / 4, ey / 4, bars_[kVert].position};
  SetScrollPosition(std::max(scrollPos_.x, 0), std::max(scrollPos_.y, 0));
}

void ScrollDecorator::ScrollBy(Bar bar, int code, int pos) {
  if (!ShowsBar(bar)) return;
  const BarState& b = bars_[bar];
  const int limit = b.Limit(), cur = b.position;
  int step = 0;
  switch (code) {
    case kLineUp: step = -10; break;
    case kLineDown: step = 10; break;
    // Equals 1 - page, so a page of 25 scrolls by 24 pixels and leaves a small overlap.
    case kPageUp: step = limit - b.maximum; break;
    case kPageDown: step = b.maximum - limit; break;
    case kThumbTrack: step = pos - cur; break;
    default: break;
  }
  // Keeps the new position between 0 and limit. If the frame has grown and the position 150 now
  // lies past a limit of 101, the upper bound is -49, so even a line down or an unknown code pulls
  // it back to 101. The inner max keeps the bounds in order for clamp.
  step = std::clamp(step, -cur, std::max(-cur, limit - cur));
  if (step == 0) return;
  if (bar == kHorz)
    SetScrollPosition(cur + step, scrollPos_.y);
  else
    SetScrollPosition(scrollPos_.x, cur + step);
}

void ScrollDecorator::OnMouseWheel(unsigned, int delta, platform::ui::Point) {
  // One less than Limit(), which is the excess itself: the wheel stops where the contents end.
  // delta is used directly as pixels, and a positive one scrolls up.
  const int top = std::max(0, bars_[kVert].Limit() - 1);
  const int y = std::clamp(scrollPos_.y - delta, 0, top);
  if (y != scrollPos_.y) SetScrollPosition(scrollPos_.x, y);
}

void ScrollDecorator::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  if (ch == ' ') {
    auto* view = dynamic_cast<CMyView_base*>(GetChild());
    tw::IDocumentServices& services = tw::DocumentServices(view ? view->GetContainer() : nullptr);
    if (services.IsEngineRunning())
      services.StopEngine();
    else
      services.RestartEngine();
    return;
  }
  CVisualOb* focus = GetFocus();
  // The frame can hold the focus itself; passing the character on would then call this method
  // again without end.
  if (focus && focus != this) focus->OnChar(ch, repeat, flags);
}

void ScrollDecorator::OnPaint(platform::ui::PaintEvent& e) {
  const int saved = e.dc.SaveDC();
  // Clipped before the origin is shifted, because clientRect_ is in frame coordinates. RestoreDC
  // undoes both, so the bars are drawn unscrolled and unclipped.
  e.dc.IntersectClipRect(platform::ui::ToCRect(clientRect_));
  e.dc.OffsetViewportOrg(-scrollPos_.x, -scrollPos_.y);
  PaintTiles(e.dc);
  e.dc.RestoreDC(saved);
  DrawBars(e.dc);
}

void ScrollDecorator::DrawBars(CDC& dc) {
  const uint32_t track = platform::ui::GetSysColor(platform::ui::COLOR_SCROLLBAR);
  const uint32_t thumb = platform::ui::GetSysColor(platform::ui::COLOR_BTNSHADOW);
  const Rect all = CWndOb::GetRect().AtOrigin();
  auto draw = [&](const Rect& r, const BarState& b, bool horizontal) {
    dc.FillSolidRect(platform::ui::ToCRect(r), track);
    const int length = horizontal ? r.Width() : r.Height();
    const int span = std::max(1, b.maximum - b.minimum + 1);
    // The thumb shows the page's share of the range, at least 8 pixels, or fills the track when
    // the page is 0. On a track of 200 with maximum 125 and page 25 it is 200 * 25 / 126 = 39
    // pixels long and can travel 161.
    const int size = std::max(8, b.page > 0 ? length * b.page / span : length);
    const int travel = std::max(0, length - size);
    const int range = std::max(1, b.Limit() - 1);
    // The position is limited for drawing only, so one past the range leaves the thumb at the end
    // of the track. Position 50 of 100 with a travel of 161 puts it at 80. range is at least 1,
    // which rules out a division by zero.
    const int at = travel * std::clamp(b.position, 0, range) / range;
    Rect t = horizontal ? Rect{r.left + at, r.top + 2, r.left + at + size, r.bottom - 2}
                        : Rect{r.left + 2, r.top + at, r.right - 2, r.top + at + size};
    dc.FillSolidRect(platform::ui::ToCRect(t), thumb);
  };
  if (showHorz_) draw({0, clientRect_.bottom, clientRect_.right, all.bottom}, bars_[kHorz], true);
  if (showVert_) draw({clientRect_.right, 0, all.right, clientRect_.bottom}, bars_[kVert], false);
  // Neither bar covers the corner where they meet, so it is filled separately.
  if (showHorz_ && showVert_)
    dc.FillSolidRect(platform::ui::ToCRect({clientRect_.right, clientRect_.bottom, all.right, all.bottom}),
                     platform::ui::GetSysColor(platform::ui::COLOR_BTNFACE));
}
