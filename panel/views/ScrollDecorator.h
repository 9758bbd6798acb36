// ScrollDecorator: a window-backed frame that shows one windowless child
// (normally a sub-panel's contents view) with a horizontal and a vertical
// scroll bar.
//
// The frame measures its content by its scroll mode (below 0 the child's
// preferred size, 1 its own client size, 3 a size-to-content frame, other
// values the extent of the child's children), shows a bar only where the
// content does not fit, and gives each bar the range 0 .. e + e / 4 with
// the page e / 4 for an excess e, so that the thumb reaches e + 1 pixels.
// The scroll position moves the painting and the mouse (the window layer's
// tile painter and hit test add GetScrollOffset) and is reported to the
// child with notification 13, so that the contents view stores it in its
// container. The bars are drawn by the frame itself along its right and
// bottom edges. When the frame is asked for its preferred size, the nearest
// sub-panel window above it (tw::panel::ScrollModeSource) sets its scroll
// mode. The space bar starts or stops the audio engine of the document
// shown; other characters go to the focused object.
//
// GUI thread only.
#pragma once

#include "panel/views/CHostWnd.h"

namespace tw::panel {
// A sub-panel window: it decides how the scrolling frames inside it
// measure their content (the frame's scroll mode).
class ScrollModeSource {
public:
  virtual int GetScrollMode() = 0;

protected:
  ~ScrollModeSource() = default;
};
}  // namespace tw::panel

// The scroll mode of the nearest sub-panel that encloses ob (ob itself
// included), or fallback when there is none.
int PortalScrollMode(CVisualOb* ob, int fallback);

class ScrollDecorator : public CHostWnd {
public:
  // Room of one scroll bar (height of the horizontal, width of the
  // vertical bar) in pixels.
  static constexpr int kBarSize = 16;
  // The largest size a size-to-content frame prefers.
  static constexpr int kLargestFrame = 1000;

  enum Bar { kHorz = 0, kVert = 1 };
  // Scroll codes of the bars.
  enum Code { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbTrack = 5 };

  struct BarState {
    int minimum = 0, maximum = 0, page = 0, position = 0;
    // The largest position the thumb can take plus one.
    int Limit() const { return maximum - page + 1; }
  };

  ScrollDecorator();

  Point GetScrollOffset() override { return scrollPos_; }
  void Open() override;
  void SetRect(const Rect& r) override;
  Point GetPreferredSize() override;

  void SetScrollPosition(int x, int y);
  void UpdateScrollBars();
  void ScrollBy(Bar bar, int code, int pos);

  void OnPaint(platform::ui::PaintEvent& e) override;
  void OnMouseWheel(unsigned flags, int delta, platform::ui::Point p) override;
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;

  CVisualOb* GetChild();
  int GetScrollMode() const { return scrollMode_; }
  void SetScrollMode(int mode) { scrollMode_ = mode; }
  bool ShowsBar(Bar bar) const { return bar == kHorz ? showHorz_ : showVert_; }
  const BarState& GetBar(Bar bar) const { return bars_[bar]; }
  Rect GetScrollClientRect() const { return clientRect_; }

  using CHostWnd::OnChar;

private:
  void DrawBars(CDC& dc);

  int scrollMode_ = 2;
  Rect clientRect_;
  Point scrollPos_;
  bool showHorz_ = false, showVert_ = false;
  BarState bars_[2];
};
