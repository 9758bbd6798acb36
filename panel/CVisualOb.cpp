/*
 * Moves input, selection, geometry and lifetime through a tree of objects linked by parent_.
 * Requests such as selection, release and commands climb from an object to its parents, while hit
 * testing, painting, opening and closing walk down the child lists. Rectangles come from the owner
 * module when there is one, so views and document share one position. Focus, capture, menu target
 * and the last press sit in the VisualState that the tree's top supplies. Its pointers do not own
 * their objects, so an object must be forgotten there before it is freed; DeleteChild does this by
 * closing, unlinking and then deleting.
 */
#include "panel/CVisualOb.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/Conversion.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Context.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "project/CUG.h"
#include "project/generic_parameter.h"

using platform::ui::Point;
using platform::ui::Rect;

namespace {

tw::Rect ToDoc(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
Rect FromDoc(const tw::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Rounds down to a multiple of g, also for negative values.
int FloorToGrid(int v, int g) {
  // Integer division truncates toward zero, so negative values are first shifted down: with g = 8,
  // -1 becomes -8 and gives -8, and -8 becomes -15 and still gives -8. g must be at least 1.
  if (v < 0) v -= g - 1;
  return (v / g) * g;
}

// Right and bottom are exclusive, so two rectangles that share an edge never both contain a point,
// and an empty one contains none.
bool Contains(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

// The result is cut to 32 bits and wraps after about 49.7 days, so compare two times by their
// unsigned difference, not by which is larger.
uint32_t VisualState::Now() const {
  if (clock) return clock();
  if (ui) return ui->Now();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Compares addresses without touching ob, so it can be called while ob is being destroyed.
void VisualState::Forget(const CVisualOb* ob) {
  if (focus == ob) focus = nullptr;
  if (keyboardTarget == ob) keyboardTarget = nullptr;
  if (capture == ob) capture = nullptr;
  if (menuTarget == ob) menuTarget = nullptr;
  if (editDrag == ob) editDrag = nullptr;
}

CVisualOb::CVisualOb(CUG* owner) : owner_(owner) {}

CVisualOb::~CVisualOb() {
  // An object unlinked before deletion was forgotten by RemoveChild.
  if (parent_)
    if (VisualState* state = parent_->GetVisualState()) state->Forget(this);
}

void CVisualOb::ForgetSubtree(VisualState& state) {
  state.Forget(this);
  if (ChildList* list = GetChildList())
    for (CVisualOb* child : *list) child->ForgetSubtree(state);
}

// In the first case DeleteChild destroys this object, so nothing may use a member after it; that
// is why RemoveListener comes before it.
void CVisualOb::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  switch (code) {
    case VN_DESTROYED:
    case VN_GOING_AWAY:
      if (source) source->RemoveListener(this);
      if (owner_ && source == static_cast<Notifier*>(owner_) && parent_) parent_->DeleteChild(this);
      return;
    // data is the view kind whose rectangle changed. The owner holds one rectangle per kind, so
    // changes meant for another kind are ignored.
    case VN_RECT_CHANGED:
      if (owner_ && source == static_cast<Notifier*>(owner_) && data == GetViewKind())
        SetRect(FromDoc(owner_->GetRect(GetViewKind())));
      return;
    case VN_BRING_TO_FRONT:
    case VN_SEND_TO_BACK: {
      ChildList* list = GetChildList();
      if (!list) return;
      // data is the owner's address; the zero test keeps out children without an owner. Matches
      // are collected first because moving a child changes the list being walked. They are taken
      // back to front so that raising them keeps their order: A and C of A B C (same layer) are
      // raised C first, then A, giving A C B.
      std::vector<CVisualOb*> picked;
      for (auto it = list->rbegin(); it != list->rend(); ++it)
        if ((*it)->IsOpen() && reinterpret_cast<intptr_t>((*it)->GetOwner()) == data && data != 0)
          picked.push_back(*it);
      for (CVisualOb* child : picked) {
        if (code == VN_BRING_TO_FRONT)
          child->BringToFront();
        else
          child->SendToBack();
      }
      return;
    }
    default: return;
  }
}

CString CVisualOb::GetHint() {
  if (HasFlags(VOF_HINT_FROM_PARENT) && parent_) return parent_->GetHint();
  return CString();
}

// An object that is itself the keyboard target must not forward, or the call would recurse without
// end.
void CVisualOb::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) {
  VisualState* state = GetVisualState();
  if (state && state->keyboardTarget && state->keyboardTarget != this)
    state->keyboardTarget->OnKeyDown(key, repeat, flags);
}

void CVisualOb::OnKeyUp(unsigned key, unsigned repeat, unsigned flags) {
  VisualState* state = GetVisualState();
  if (state && state->keyboardTarget && state->keyboardTarget != this)
    state->keyboardTarget->OnKeyUp(key, repeat, flags);
}

// Adds this object's position and removes its scroll, then repeats at each parent. With the
// rectangle at (10, 20) and a scroll of (0, 5), local (3, 4) becomes (13, 19) in the parent.
Point CVisualOb::LocalToHost(Point p) {
  Rect r = GetRect();
  Point scroll = GetScrollOffset();
  p.x += r.left - scroll.x;
  p.y += r.top - scroll.y;
  return parent_ ? parent_->LocalToHost(p) : p;
}

// The parents run first, so the object the call started from writes state->capture last and ends
// up holding it.
void CVisualOb::SetCapture() {
  if (parent_) parent_->SetCapture();
  if (VisualState* state = GetVisualState()) state->capture = this;
}

void CVisualOb::OnKillFocus() {
  VisualState* state = GetVisualState();
  if (state && state->focus == this) state->focus = nullptr;
}

// At most one term per axis is normally nonzero: the first pushes a child back from the left or
// top, the second from the right or bottom. With a client width of 100, a child spanning -50 to
// -20 gets dx = 28 and ends at 8; one starting at 120 gets -28 and starts at 92.
void CVisualOb::KeepChildInside(CVisualOb* child) {
  Rect c = GetClientRect();
  Rect r = child->GetRect();
  int dx = std::max(0, c.left - r.right + kKeepInside) - std::max(0, r.left - c.right + kKeepInside);
  int dy = std::max(0, c.top - r.bottom + kKeepInside) - std::max(0, r.top - c.bottom + kKeepInside);
  if (dx != 0 || dy != 0) child->SetRect(r.Offset(dx, dy));
}

// Aligns the horizontal centre and the top edge, not the left edge. With a grid of 10, left 12,
// right 32, top 7 and a move of (5, 5), the centre goes from 22 to 20 and the top from 7 to 10. A
// grid below 1 is raised to 1 to avoid dividing by zero.
void CVisualOb::SnapToGrid(int dx, int dy) {
  int g = parent_ ? parent_->GetGridSize() : 1;
  if (g < 1) g = 1;
  Rect r = GetRect();
  int cx = (r.left + r.right) / 2;
  int mx = FloorToGrid(cx + dx, g) - cx;
  int my = FloorToGrid(r.top + dy, g) - r.top;
  if (mx == 0 && my == 0) return;
  SetRect(r.Offset(mx, my));
}

// Goes front to back and skips selected children, so a click passes through them to the first
// unselected child beneath. The loop ends right after the callback, which may therefore change the
// list.
void CVisualOb::ClickChildAt(int x, int y) {
  KeepSelectedChildrenInside();
  ChildList* list = GetChildList();
  if (!list) return;
  for (CVisualOb* child : *list) {
    if (child->IsSelected()) continue;
    Rect r = child->GetRect();
    if (child->HitTest(x - r.left, y - r.top)) {
      child->OnClickedByParent(this);
      return;
    }
  }
}

// The first movable requester on the way up takes the focus and clears takeFocus, so no ancestor
// takes it again. If none is movable, the top object gets it.
void CVisualOb::RequestSelect(CVisualOb* requester, bool takeFocus) {
  if (takeFocus && requester && requester->IsMovable()) {
    requester->SetFocus();
    takeFocus = false;
  }
  if (parent_)
    parent_->RequestSelect(this, takeFocus);
  else if (takeFocus)
    SetFocus();
}

void CVisualOb::OnChildReleased(CVisualOb*) {
  if (parent_) parent_->OnChildReleased(this);
}

void CVisualOb::BringToFront() {
  if (parent_) parent_->MoveChildToFront(this);
  OnBroughtToFront();
}

void CVisualOb::SendToBack() {
  if (parent_) parent_->MoveChildToBack(this);
  OnSentToBack();
}

// Walks a copy so that a handler may reorder the list. A handler must not delete a sibling that is
// still to be visited.
void CVisualOb::OnBroughtToFront() {
  if (ChildList* list = GetChildList())
    for (CVisualOb* child : std::vector<CVisualOb*>(list->begin(), list->end())) child->OnBroughtToFront();
}

void CVisualOb::OnSentToBack() {
  if (ChildList* list = GetChildList())
    for (CVisualOb* child : std::vector<CVisualOb*>(list->begin(), list->end())) child->OnSentToBack();
}

// The early return means that focusing the current holder again sends no OnKillFocus. The old
// holder is told before the new one is stored, so this object has the focus even if that handler
// changed it.
void CVisualOb::SetFocus() {
  VisualState* state = GetVisualState();
  if (!state || state->focus == this) return;
  if (state->focus) state->focus->OnKillFocus();
  state->focus = this;
}

// The selection is stored in the owner, so an object without one can't be selected.
void CVisualOb::SetSelected(bool selected) {
  if (owner_ && selected != IsSelected()) owner_->SetSelected(selected, false);
}

bool CVisualOb::IsSelected() { return owner_ && owner_->IsSelected(); }

// Recording the menu target here is what lets OpenMenuForTarget send the later choice to this
// object.
void CVisualOb::OnContextMenu(platform::ui::Menu& menu, int x, int y) {
  if (HasFlags(VOF_MENU_TO_PARENT)) {
    if (parent_) parent_->OnContextMenu(menu, x, y);
    return;
  }
  if (!owner_) return;
  if (VisualState* state = GetVisualState()) state->menuTarget = this;
  owner_->AddContextMenuItems(&menu, x, y);
}

// The owner gets the id without the point. Without an owner the command climbs, with the point
// converted to each parent's coordinates, and is dropped at the top if nobody takes it.
void CVisualOb::OnCommand(int id, int x, int y) {
  if (owner_) {
    owner_->OnCommand(id);
    return;
  }
  if (!parent_) return;
  Point p{x, y};
  MapPointTo(parent_, p);
  parent_->OnCommand(id, p.x, p.y);
}

void CVisualOb::ShowListMenu(int screenX, int screenY, generic_parameter* parameter) {
  if (!parameter) return;
  // The maximum comes from a project's enum list: values past the last
  // routed id could never be chosen, so the menu stops there.
  const int32_t last = std::min<int32_t>(parameter->GetMaxValue(), kListMenuLastId - kListMenuFirstId);
  const CString list = parameter->GetEnumList();
  platform::ui::Menu menu;
  // Labels count from 1 but ids from 0: value 0 shows as "1:..." with id 34927. The id range
  // allows 201 entries, and a negative maximum leaves the menu empty, which TrackMenu doesn't
  // open.
  for (int32_t value = 0; value <= last; ++value) {
    const CString text = IntToString(value + 1) + ":" + EnumValueToText(list, value);
    menu.AppendMenu(platform::ui::MF_STRING, static_cast<unsigned>(kListMenuFirstId + value), text.str());
  }
  TrackMenu(menu, {screenX, screenY});
}

// Leaves this object's own rectangle alone and only hands the offset down; Translate is the call
// that moves the rectangle.
void CVisualOb::MoveBy(int dx, int dy) {
  if (ChildList* list = GetChildList())
    for (CVisualOb* child : *list) child->MoveBy(dx, dy);
}

// Owned children are deleted rather than just closed, so they must be created again before the
// next Open. The flag is cleared after the children are done, and a second Close does nothing.
void CVisualOb::Close() {
  if (!IsOpen()) return;
  DeleteOwnedChildren();
  CloseChildren();
  SetFlags(VOF_OPEN, false);
  if (owner_) static_cast<Notifier*>(owner_)->RemoveListener(this);
}

void CVisualOb::Open() {
  SetFlags(VOF_OPEN, true);
  OpenChildren();
}

// With an owner, rect_ is neither written here nor read by GetRect, so giving an object an owner
// switches which rectangle counts.
void CVisualOb::SetRect(const Rect& r) {
  if (owner_)
    owner_->SetRect(GetViewKind(), ToDoc(r));
  else
    rect_ = r;
}

Rect CVisualOb::GetRect() { return owner_ ? FromDoc(owner_->GetRect(GetViewKind())) : rect_; }

bool CVisualOb::HitTest(int x, int y) { return Contains(GetClientRect(), x, y); }

// The child must not have a parent yet: nothing here unlinks it from an old list or looks for
// duplicates. It goes to the very end asked for, whatever its layer.
void CVisualOb::AddChild(CVisualOb* child, bool atFront) {
  ChildList* list = GetChildList();
  if (!list || !child) return;
  if (atFront)
    list->push_front(child);
  else
    list->push_back(child);
  child->parent_ = this;
}

// Neither closes nor deletes the child. A child not in the list is left untouched, including its
// parent_.
void CVisualOb::RemoveChild(CVisualOb* child) {
  ChildList* list = GetChildList();
  if (!list) return;
  auto it = std::find(list->begin(), list->end(), child);
  if (it == list->end()) return;
  list->erase(it);
  // The child leaves this editor: it keeps none of its input state.
  if (VisualState* state = GetVisualState()) child->ForgetSubtree(*state);
  child->parent_ = nullptr;
}

// Keeps the top left corner and climbs only while a size really changes, which ends the chain
// early. A parent without the flag ends it too.
void CVisualOb::AutoSize(CVisualOb*) {
  if (!HasFlags(VOF_AUTO_SIZE)) return;
  Rect r = GetRect();
  Point size = GetPreferredSize();
  Rect wanted{r.left, r.top, r.left + size.x, r.top + size.y};
  if (wanted == r) return;
  SetRect(wanted);
  if (parent_) parent_->AutoSize(this);
}

// The flag hands ownership to this container, which later calls delete, so the child must have
// been created with new.
void CVisualOb::AddOwnedChild(CVisualOb* child, bool atFront) {
  if (!child) return;
  child->SetFlags(VOF_OWNED_CHILD, true);
  AddChild(child, atFront);
}

// Close comes first because a linked child can still reach the input state and host window through
// its parent. RemoveChild then clears the pointers to its whole subtree before the memory goes.
void CVisualOb::DeleteChild(CVisualOb* child) {
  if (!child) return;
  child->Close();
  RemoveChild(child);
  delete child;
}

void CVisualOb::OpenChildren() {
  ChildList* list = GetChildList();
  if (!list) return;
  // Opening a child may take others out of the list (a tab box claims the
  // objects it holds): only those still here are opened.
  for (CVisualOb* child : std::vector<CVisualOb*>(list->begin(), list->end()))
    if (ContainsChild(child) && !child->IsOpen()) child->Open();
}

void CVisualOb::CloseChildren() {
  if (ChildList* list = GetChildList())
    for (CVisualOb* child : std::vector<CVisualOb*>(list->begin(), list->end())) child->Close();
}

void CVisualOb::DeleteOwnedChildren() {
  ChildList* list = GetChildList();
  if (!list) return;
  // Searches from the head again after each deletion, because closing a child may change the list
  // and erase the held iterator. The loop ends only because RemoveChild takes the child out, so an
  // override must do so as well.
  for (;;) {
    auto it = std::find_if(list->begin(), list->end(), [](CVisualOb* c) { return c->HasFlags(VOF_OWNED_CHILD); });
    if (it == list->end()) return;
    CVisualOb* child = *it;
    child->Close();
    RemoveChild(child);
    delete child;
  }
}

// Compares addresses without dereferencing child, so OpenChildren can use it on a pointer whose
// object may be gone.
bool CVisualOb::ContainsChild(CVisualOb* child) {
  ChildList* list = GetChildList();
  return list && std::find(list->begin(), list->end(), child) != list->end();
}

// Layers fall from front to back, and a child moves only within its own. Raising c in a(200)
// b(100) c(100) puts it before the first layer not above 100, giving a c b.
void CVisualOb::MoveChildToFront(CVisualOb* child) {
  if (!ContainsChild(child)) return;
  ChildList& list = *GetChildList();
  list.remove(child);
  int layer = child->GetLayer();
  auto it = std::find_if(list.begin(), list.end(), [layer](CVisualOb* c) { return c->GetLayer() <= layer; });
  list.insert(it, child);
}

// Lowering b in b(100) c(100) d(50) puts it behind the last layer not below 100, giving c b d. If
// no such child exists, it goes to the head.
void CVisualOb::MoveChildToBack(CVisualOb* child) {
  if (!ContainsChild(child)) return;
  ChildList& list = *GetChildList();
  list.remove(child);
  int layer = child->GetLayer();
  auto rit = std::find_if(list.rbegin(), list.rend(), [layer](CVisualOb* c) { return c->GetLayer() >= layer; });
  // rit.base() is the position just behind the child found.
  list.insert(rit.base(), child);
}

void CVisualOb::KeepSelectedChildrenInside() {
  if (ChildList* list = GetChildList())
    for (CVisualOb* child : std::vector<CVisualOb*>(list->begin(), list->end()))
      if (child->IsSelected()) KeepChildInside(child);
}

void CVisualOb::RequestSelectSelf() {
  if (parent_) parent_->RequestSelect(this, true);
}

void CVisualOb::Translate(int dx, int dy) { SetRect(GetRect().Offset(dx, dy)); }

// Converts through host coordinates, so both objects must be in the same tree but need not be
// related. With origins (30, 40) here and (10, 10) there, (5, 5) becomes (25, 35).
void CVisualOb::MapPointTo(CVisualOb* other, Point& p) {
  if (!other) return;
  Point mine = LocalToHost({0, 0});
  Point theirs = other->LocalToHost({0, 0});
  p.x += mine.x - theirs.x;
  p.y += mine.y - theirs.y;
}

CVisualOb* CVisualOb::GetCapture() {
  VisualState* state = GetVisualState();
  return state ? state->capture : nullptr;
}

// Clears the capture whoever holds it; a caller that must not end another object's drag checks
// first, as HandleLButtonUp does.
void CVisualOb::ReleaseCapture() {
  VisualState* state = GetVisualState();
  if (!state) return;
  state->capture = nullptr;
  if (state->ui) state->ui->ReleaseCapture();
}

CVisualOb* CVisualOb::GetFocus() {
  VisualState* state = GetVisualState();
  return state ? state->focus : nullptr;
}

// Starts at the parent, so a window-backed object finds the host around it, not itself.
CVisualOb* CVisualOb::FindHostOb() {
  for (CVisualOb* ob = parent_; ob; ob = ob->parent_)
    if (ob->AsWndOb()) return ob;
  return nullptr;
}

CWndOb* CVisualOb::GetHostWndOb() {
  CVisualOb* host = FindHostOb();
  return host ? host->AsWndOb() : nullptr;
}

// Measures from the origin, not from the leftmost child: a single child spanning 10 to 50 gives
// 50.
Point CVisualOb::GetChildrenExtent() {
  Point extent;
  Rect all;
  if (ChildList* list = GetChildList())
    for (CVisualOb* child : *list) all = platform::ui::Union(all, child->GetRect());
  if (!all.IsEmpty()) extent = {all.right, all.bottom};
  return extent;
}

// Each child snaps by itself, so children that sit differently on the grid can move by different
// amounts.
void CVisualOb::MoveSelectedChildren(int dx, int dy) {
  ChildList* list = GetChildList();
  if (!list) return;
  for (CVisualOb* child : std::vector<CVisualOb*>(list->begin(), list->end()))
    if (child->IsSelected() && child->HasFlags(VOF_MOVES_WITH_SELECTION)) child->SnapToGrid(dx, dy);
}

CVisualOb* CVisualOb::FindObjectAt(int x, int y, bool* childHit) {
  Point scroll = GetScrollOffset();
  // Child rectangles are in scrolled content coordinates, while HitTest below takes the unscrolled
  // point.
  int sx = x + scroll.x, sy = y + scroll.y;
  bool localHit = false;
  if (ChildList* list = GetChildList()) {
    for (CVisualOb* child : *list) {
      Rect r = child->GetRect();
      if (!Contains(r, sx, sy)) continue;
      if (CVisualOb* found = child->FindObjectAt(sx - r.left, sy - r.top, &localHit)) return found;
    }
  }
  if (!HitTest(x, y)) return nullptr;
  // A child that was hit but is no mouse target returns null and reports through localHit. A
  // transparent object counts as hit only through such a child, or when a sibling in front already
  // set childHit. So an opaque label in a transparent group that is a mouse target sends the click
  // to the group.
  if (localHit || !HasFlags(VOF_TRANSPARENT)) {
    if (childHit) *childHit = true;
  } else if (!(childHit && *childHit)) {
    return nullptr;
  }
  return IsMouseTarget() ? this : nullptr;
}

// A negative index keeps an object out of the order. Among indices 0, 1 and 5, forward from 1
// finds 5; from 5 there is no candidate, so the search climbs if the parent has an index of its
// own, and otherwise wraps to 0. wrap is reset per level, so it belongs to the outermost level
// searched.
void CVisualOb::TabToNext(bool forward) {
  CVisualOb* obj = this;
  CVisualOb* wrap = nullptr;
  while (CVisualOb* parent = obj->parent_) {
    ChildList* list = parent->GetChildList();
    CVisualOb* candidate = nullptr;
    wrap = nullptr;
    int mine = obj->tabIndex_;
    if (list) {
      for (CVisualOb* c : *list) {
        int t = c->tabIndex_;
        if (t < 0) continue;
        if (forward) {
          if (t > mine && (!candidate || t < candidate->tabIndex_)) candidate = c;
          if (!wrap || t < wrap->tabIndex_) wrap = c;
        } else {
          if (t < mine && (!candidate || t > candidate->tabIndex_)) candidate = c;
          if (!wrap || t > wrap->tabIndex_) wrap = c;
        }
      }
    }
    if (candidate) {
      candidate->SetFocus();
      return;
    }
    if (parent->tabIndex_ < 0) break;
    obj = parent;
  }
  CVisualOb* host = FindHostOb();
  if (wrap) {
    // SetFocus ignores the current holder, so the focus goes to the host first; the object then
    // loses it and gains it afresh.
    if (GetFocus() == wrap && host) host->SetFocus();
    wrap->SetFocus();
  } else if (host) {
    host->SetFocus();
  }
}

void CVisualOb::PaintChildren(CDC& dc) {
  ChildList* list = GetChildList();
  if (!list) return;
  // Read once in this object's coordinates, which stays valid because the origin is restored after
  // each child. Draw must not change the child list, as the loop walks it directly.
  CRect clip = dc.GetClipBox();
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    CVisualOb* child = *it;
    if (!child->IsOpen()) continue;
    Rect r = child->GetRect();
    if (platform::ui::Intersect(r, {clip.left, clip.top, clip.right, clip.bottom}).IsEmpty()) continue;
    CPoint old = dc.OffsetViewportOrg(r.left, r.top);
    child->Draw(dc);
    dc.SetViewportOrg(old);
  }
}

void CVisualOb::HandleLButtonDown(unsigned flags, int x, int y) {
  VisualState* state = GetVisualState();
  if (state) {
    uint32_t now = state->Now();
    // Unsigned difference: correct across the wrap of the clock.
    if (state->hasLastPress && now - state->lastPressTime < kDoubleClickMs) {
      // The double click consumes the press, so a third press starts anew.
      state->hasLastPress = false;
      OnLButtonDblClk(flags, x, y);
      return;
    }
    state->lastPressTime = now;
    state->hasLastPress = true;
  }
  if (parent_) parent_->RequestSelect(this, true);
}

void CVisualOb::HandleLButtonUp(unsigned, int, int) {
  VisualState* state = GetVisualState();
  if (state && state->capture == this) ReleaseCapture();
  if (parent_) parent_->OnChildReleased(this);
}

// The drag point stays fixed because x and y are relative to the object, which moves along: a move
// of 10 brings the difference back to 0. While the grid holds the object in place, the difference
// keeps growing until it reaches the next cell.
void CVisualOb::HandleMouseMove(unsigned, int x, int y) {
  VisualState* state = GetVisualState();
  if (!state || state->capture != this) return;
  int dx = x - state->dragPoint.x, dy = y - state->dragPoint.y;
  if (dx == 0 && dy == 0) return;
  if (parent_) parent_->MoveSelectedChildren(dx, dy);
}

// Without a state or context, Shift counts as not held.
void CVisualOb::HandleChar(unsigned key) {
  VisualState* state = GetVisualState();
  HandleChar(key, state && state->ui && state->ui->IsKeyDown(platform::ui::VK_SHIFT));
}

// Enter moves forward even with Shift held.
void CVisualOb::HandleChar(unsigned key, bool shift) {
  if (key == platform::ui::VK_TAB)
    TabToNext(!shift);
  else if (key == platform::ui::VK_RETURN)
    TabToNext(true);
}

void CVisualOb::TrackMenu(platform::ui::Menu& menu, Point screen) {
  VisualState* state = GetVisualState();
  platform::ui::Window* owner = GetHostWnd();
  if (!state || !owner || menu.GetMenuItemCount() == 0) return;
  // Set after the checks, so a menu that can't open leaves the previous target in place.
  state->menuTarget = this;
  OpenMenuForTarget(*owner, *state, menu, screen, [screen](CVisualOb& target, unsigned id) {
    // The origin is worked out when the entry is chosen, since the target may have moved while the
    // menu was open. screen is captured by value because this call has returned by then.
    const Point origin = target.LocalToHost({0, 0});
    target.OnCommand(static_cast<int>(id), screen.x - origin.x, screen.y - origin.y);
  });
}

void CVisualOb::OpenMenuForTarget(platform::ui::Window& owner, VisualState& state, const platform::ui::Menu& menu,
                                  Point screen, std::function<void(CVisualOb& target, unsigned id)> chosen) {
  platform::ui::Context* ui = owner.GetContext();
  if (!ui) return;
  // The order of the tests matters: the window's life token is checked before ui is used, and st
  // is compared with the context's current data before it is dereferenced.
  ui->OpenPopupMenu(owner, menu, screen,
                    [ui, life = owner.LifeToken(), st = &state, chosen = std::move(chosen)](unsigned id) {
                      // The state is the editor's: it is gone, or another one, when the
                      // editor was rebuilt while the menu was open.
                      if (id == 0 || life.expired() || ui->GetClientData() != st || !st->menuTarget) return;
                      chosen(*st->menuTarget, id);
                    });
}
