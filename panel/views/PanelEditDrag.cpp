/*
 * Runs an edit-mode drag as press, move and release over state kept in the host's VisualState. The
 * press stores the picked object in editDrag and the grabbed point in dragPoint, and takes the
 * capture. Moves go on while that object still holds the capture, and the release clears editDrag
 * and reports the drop.
 */
#include "panel/views/PanelEditDrag.h"

#include <vector>

#include "panel/views/CWndOb.h"
#include "platform/ui/Input.h"
#include "project/CUG.h"

namespace tw::panel {

using Point = platform::ui::Point;
using Rect = platform::ui::Rect;

namespace {

bool IsDraggable(CVisualOb* ob) { return ob->GetOwner() && ob->HasFlags(VOF_MOVES_WITH_SELECTION); }

// Moves every selected object of parent that moves with the selection by
// (dx, dy), rounded to parent's grid. Panel control frames leave SnapToGrid
// to whatever holds them, so the move is the base's, for every object.
void MoveSelection(CVisualOb* parent, int dx, int dy) {
  CVisualOb::ChildList* list = parent->GetChildList();
  if (!list) return;
  for (CVisualOb* child : std::vector<CVisualOb*>(list->begin(), list->end()))
    if (child->IsSelected() && child->HasFlags(VOF_MOVES_WITH_SELECTION)) child->CVisualOb::SnapToGrid(dx, dy);
}

VisualState* EditState(CWndOb& host) {
  VisualState* state = host.GetVisualState();
  return state && state->editMode ? state : nullptr;
}

}  // namespace

// Searches depth first, and ob itself is the fallback. A child that contains the point but yields
// nothing draggable does not end the search; its later siblings are tried too. With a scroll
// offset of (50, 0), the point (10, 10) is tested as (60, 10), and a child at (40, 5) receives
// (20, 5).
CVisualOb* FindDraggableAt(CVisualOb* ob, int x, int y) {
  if (!ob) return nullptr;
  const Point scroll = ob->GetScrollOffset();
  const int sx = x + scroll.x, sy = y + scroll.y;
  if (CVisualOb::ChildList* list = ob->GetChildList())
    for (CVisualOb* child : *list) {
      if (!child->IsOpen()) continue;
      const Rect r = child->GetRect();
      if (!r.Contains({sx, sy})) continue;
      if (CVisualOb* found = FindDraggableAt(child, sx - r.left, sy - r.top)) return found;
    }
  return IsDraggable(ob) ? ob : nullptr;
}

bool EditModePress(CWndOb& host, unsigned flags, int x, int y) {
  VisualState* state = EditState(host);
  if (!state) return false;
  CVisualOb* ob = FindDraggableAt(&host, x, y);
  if (!ob) return false;
  CUG* module = ob->GetOwner();
  if (flags & (platform::ui::MK_CONTROL | platform::ui::MK_SHIFT)) {
    module->SetSelected(!module->IsSelected(), false);
    // The press deselected the module: it counts as handled, but no drag starts.
    if (!module->IsSelected()) return true;
  } else if (!module->IsSelected()) {
    module->SetSelected(true, true);
  }
  // The point is relative to the picked object, not to the window; EditModeMove depends on that.
  state->dragPoint = host.ContentPointFor(ob, x, y);
  ob->SetCapture();
  state->editDrag = ob;
  return true;
}

bool EditModeMove(CWndOb& host, unsigned, int x, int y) {
  VisualState* state = EditState(host);
  if (!state || !state->editDrag) return false;
  CVisualOb* ob = state->editDrag;
  // The capture was taken away (the window lost the focus): the drag ended.
  if (state->capture != ob) {
    state->editDrag = nullptr;
    return false;
  }
  const Point p = host.ContentPointFor(ob, x, y);
  // dragPoint stays fixed during the drag, because the object follows the mouse. Grabbed at x = 4,
  // a mouse 10 further right reads 14 and gives dx = 10; once the object has moved by 10, the same
  // mouse position reads 4 again and dx is 0.
  const int dx = p.x - state->dragPoint.x, dy = p.y - state->dragPoint.y;
  if ((dx != 0 || dy != 0) && ob->GetParent()) MoveSelection(ob->GetParent(), dx, dy);
  return true;
}

bool EditModeRelease(CWndOb& host, unsigned flags, int x, int y) {
  VisualState* state = EditState(host);
  if (!state || !state->editDrag) return false;
  CVisualOb* ob = state->editDrag;
  state->editDrag = nullptr;
  // Read before the button-up is passed on, so what that call does to the capture cannot change
  // the answer. Without the capture the object still gets its button-up, but no drop is reported.
  const bool dragging = state->capture == ob;
  const Point p = host.ContentPointFor(ob, x, y);
  ob->HandleLButtonUp(flags, p.x, p.y);
  CVisualOb* parent = ob->GetParent();
  if (!dragging || !parent) return true;
  const Rect r = ob->GetRect();
  // Adding the object's corner turns its own point into the parent's: (4, 6) in an object at (30,
  // 20) is (34, 26).
  parent->ClickChildAt(p.x + r.left, p.y + r.top);
  return true;
}

}  // namespace tw::panel
