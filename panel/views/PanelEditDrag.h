// Editing the panel with the mouse: picking up, dragging and dropping the
// objects that show modules.
//
// While the editor's input state has editMode set, the host window hands
// its presses, moves and releases here first:
// - a press picks up the object under the mouse that shows a module and
//   moves with the selection (the deepest such object: a control inside a
//   tab box rather than the tab box). Without Ctrl or Shift it selects the
//   object's module alone unless it is selected already (so a selection of
//   several is dragged as a whole); with Ctrl or Shift it toggles the
//   module's selection and picks it up only when that selected it. The
//   object takes the mouse capture.
// - moving the mouse moves every selected object beside the picked one
//   (those of the same parent that move with the selection) by the
//   mouse's movement, on the parent's grid;
// - the release drops the selection: the picked object's parent is told
//   where (ClickChildAt, at the point in the parent's coordinates), so an
//   object under the point may take it (a tab box adopts the objects that
//   lie wholly inside it; a tab box releases its objects dragged outside).
// Presses on no such object are handled as outside edit mode.
//
// GUI thread only.
#pragma once

class CVisualOb;
class CWndOb;

namespace tw::panel {

// The object an edit-mode press at (x, y) of ob (its own coordinates)
// picks up, or null.
CVisualOb* FindDraggableAt(CVisualOb* ob, int x, int y);

// Host window hooks; points are client points of the host window. Each
// returns true when it handled the event (edit mode), false to let the
// host handle it as usual.
bool EditModePress(CWndOb& host, unsigned flags, int x, int y);
bool EditModeMove(CWndOb& host, unsigned flags, int x, int y);
bool EditModeRelease(CWndOb& host, unsigned flags, int x, int y);

}  // namespace tw::panel
