/*
 * Moves visual objects between a view and the tab box, and rebuilds the current page from the list
 * the document object holds. A page change deletes the owned children and asks each held object on
 * the page for a new visual object. A drop instead moves the live object to its new parent and
 * reports it with Hold or Release, so that the next rebuild agrees with the screen. The tab box
 * sits inside a frame that sits in the view, so both drop handlers shift positions by the tab
 * box's origin in that view.
 */
#include "panel/views/TabBox.h"

#include <vector>

#include "base/Notifier.h"
#include "platform/win/Win32.h"
#include "project/app/doc/panel/CTabBox.h"

CTabBoxWnd::CTabBoxWnd(CTabBox* box) : box_(box) { SetFlags(0x720, true); }

CTabBoxWnd::~CTabBoxWnd() {
  if (box_ && listening_) box_->RemoveListener(this);
}

CVisualOb* CTabBoxWnd::Create(CTabBox* box) { return new CTabBoxWnd(box); }

CVisualOb::Rect CTabBoxWnd::GetRect() {
  // The whole client area of the frame that holds it.
  if (parent_) {
    const Rect c = parent_->GetClientRect();
    // Only the size is taken: a client area from (10, 5) to (110, 55) gives (0, 0) to (100, 50).
    return Rect{0, 0, c.right - c.left, c.bottom - c.top};
  }
  return CPaintObject::GetRect();
}

void CTabBoxWnd::Open() {
  if (IsOpen()) return;
  if (box_ && !listening_) {
    box_->AddListener(this);
    listening_ = true;
  }
  // ShowPage returns at once while this object is not open, so the base opens first.
  CPaintObject::Open();
  ClaimHeldObjects();
  if (box_) ShowPage(box_->GetPage());
}

CVisualOb* CTabBoxWnd::GetView() {
  CVisualOb* frame = GetParent();
  return frame ? frame->GetParent() : nullptr;
}

void CTabBoxWnd::ClaimHeldObjects() {
  CVisualOb* frame = GetParent();
  CVisualOb* view = GetView();
  ChildList* children = view ? view->GetChildList() : nullptr;
  if (!box_ || !children) return;
  // Matches are collected first, because deleting a child changes the list being walked.
  std::vector<CVisualOb*> claimed;
  for (CVisualOb* child : *children)
    for (const CTabBox::Held& h : box_->GetHeld())
      if (child != frame && child->GetOwner() && static_cast<CDocOb*>(child->GetOwner()) == h.object)
        claimed.push_back(child);
  for (CVisualOb* child : claimed) {
    child->Close();
    view->DeleteChild(child);
  }
}

void CTabBoxWnd::ShowPage(int p) {
  if (!IsOpen() || !box_) return;
  CloseChildren();
  DeleteOwnedChildren();
  const int kind = GetViewKind();
  // The loop runs over a copy, so a change to the held list while objects are created and opened
  // does not disturb it.
  for (const CTabBox::Held& h : std::vector<CTabBox::Held>(box_->GetHeld())) {
    if (p != -1 && h.page != p) continue;
    CVisualOb* ob = h.object->CreateVisualObject(kind);
    if (!ob) continue;
    // The flag lets DeleteOwnedChildren remove the object at the next page change.
    ob->SetFlags(VOF_OWNED_CHILD, true);
    AddChild(ob, false);
    ob->Open();
  }
  Invalidate(true);
}

void CTabBoxWnd::Close() {
  if (box_ && listening_) {
    box_->RemoveListener(this);
    listening_ = false;
  }
  CPaintObject::Close();
}

void CTabBoxWnd::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  const bool fromBox = box_ && source == static_cast<Notifier*>(box_);
  if (code == NC_CHILD_ADDED) return;
  if (fromBox && code == CTabBox::kPageChanged) {
    ShowPage(box_->GetPage());
    return;
  }
  if (fromBox && (code == NC_GOING_AWAY || code == NC_DESTROYED)) {
    box_->RemoveListener(this);
    listening_ = false;
    // With box_ null, ShowPage and OnClickedByParent return early; the children already shown
    // stay.
    box_ = nullptr;
    return;
  }
  CPaintObject::OnNotify(source, code, data);
}

namespace {

bool LiesWithin(const CVisualOb::Rect& area, const CVisualOb::Rect& r) {
  // Shared edges count as inside: in an area ending at x 110, a right edge of 110 fits and 111
  // does not.
  return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

}  // namespace

void CTabBoxWnd::OnClickedByParent(CVisualOb* view) {
  ChildList* children = view ? view->GetChildList() : nullptr;
  if (!box_ || !children) return;
  Point origin{0, 0};
  MapPointTo(view, origin);
  const Rect area = GetClientRect().Offset(origin.x, origin.y);
  // Each adoption changes the view's children: the walk starts again.
  for (bool adopted = true; adopted;) {
    adopted = false;
    for (CVisualOb* child : *children) {
      // The tab box's own frame never goes into itself.
      if (child == GetParent() || !child->IsSelected() || !LiesWithin(area, child->GetRect())) continue;
      if (dynamic_cast<CTabBox*>(child->GetOwner())) {
        AfxMessageBox(kNestedError, MB_OK | MB_ICONERROR);
        return;
      }
      CUG* owner = child->GetOwner();
      child->Close();
      // Detached rather than deleted, since the same object goes on living in the tab box.
      view->RemoveChild(child);
      AddChild(child, true);
      box_->Hold(owner, box_->GetPage());
      // With the tab box at (100, 50) in the view, a child at (120, 70) moves to (20, 20);
      // ClickChildAt adds the origin back.
      child->Translate(-origin.x, -origin.y);
      child->Open();
      adopted = true;
      break;
    }
  }
  Invalidate(true);
}

void CTabBoxWnd::ClickChildAt(int x, int y) {
  if (GetClientRect().Contains({x, y})) return;
  CVisualOb* view = GetView();
  if (!view || !view->GetChildList()) return;
  Point origin{0, 0};
  MapPointTo(view, origin);
  // A copy is walked because RemoveChild changes the child list.
  for (CVisualOb* child : std::vector<CVisualOb*>(GetChildList()->begin(), GetChildList()->end())) {
    if (!child->IsSelected()) continue;
    CUG* owner = child->GetOwner();
    child->Close();
    RemoveChild(child);
    view->AddChild(child, true);
    if (box_) box_->Release(owner);
    child->Translate(origin.x, origin.y);
    child->Open();
  }
}
