/*
 * Gives an object without a window its repainting, by asking the parent to redraw rectangles.
 * lastRect_ holds the area last shown, in parent coordinates. Changes of state repaint that area,
 * while a move repaints the old and new areas together.
 */
#include "panel/widgets/CPaintObject.h"

#include "platform/ui/Window.h"

void CPaintObject::RepaintLastRect() {
  if (parent_) parent_->InvalidateRect(lastRect_);
}

void CPaintObject::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  if (code == VN_SELECTION || code == VN_HIGHLIGHT) {
    // Selection and highlight notes stop here; they matter to the picture only if the object shows
    // a highlight frame.
    if (HasFlags(VOF_HIGHLIGHT_FRAME)) RepaintLastRect();
    return;
  }
  CVisualOb::OnNotify(source, code, data);
}

void CPaintObject::Invalidate(bool) { RepaintLastRect(); }

void CPaintObject::Draw(CDC& dc) {
  // Painted before the children, so that they appear on top.
  PaintSelf(dc);
  PaintChildren(dc);
}

void CPaintObject::BringToFront() {
  CVisualOb::BringToFront();
  RepaintLastRect();
}

void CPaintObject::SendToBack() {
  CVisualOb::SendToBack();
  RepaintLastRect();
}

void CPaintObject::SetFocus() {
  VisualState* state = GetVisualState();
  if (state && state->focus != this && state->focus && state->focus->AsWndOb()) {
    // Keys reach windowless objects through their host window, so that
    // window takes the keyboard focus of the system.
    if (platform::ui::Window* host = GetHostWnd())
      if (!host->HasFocus()) host->SetFocus();
  }
  CVisualOb::SetFocus();
}

void CPaintObject::SetSelected(bool selected) {
  if (IsSelected() == selected) return;
  CVisualOb::SetSelected(selected);
  RepaintLastRect();
}

void CPaintObject::Close() {
  if (!IsOpen()) return;
  // Asked for first, while the object still counts as open.
  RepaintLastRect();
  CVisualOb::Close();
}

void CPaintObject::Open() {
  CVisualOb::Open();
  lastRect_ = GetRect();
  RepaintLastRect();
}

void CPaintObject::SetRect(const Rect& r) {
  if (r == lastRect_) return;
  // Taken before lastRect_ is overwritten: a move from 0..10 to 5..15 repaints 0..15, and dx is 5.
  Rect both = platform::ui::Union(lastRect_, r);
  int dx = r.left - lastRect_.left, dy = r.top - lastRect_.top;
  lastRect_ = r;
  CVisualOb::SetRect(r);
  if (dx != 0 || dy != 0) CVisualOb::MoveBy(dx, dy);
  if (IsOpen() && parent_) parent_->InvalidateRect(both);
}

void CPaintObject::InvalidateRect(Rect r) {
  if (!IsOpen() || !parent_) return;
  Rect mine = GetRect();
  // With its corner at (10, 20), an area starting at (0, 0) starts at (10, 20) for the parent.
  parent_->InvalidateRect(r.Offset(mine.left, mine.top));
}
