/*
 * Fills module frames on demand and keeps frames and groups fitted to what they hold. Sizes travel
 * upward: a frame or group measures its contents, takes its new rectangle and then calls its
 * parent's AutoSize. Rectangles travel downward through the frame's SetRect, which places the
 * child at the frame's origin. The auto-size group also listens to its children's modules, so a
 * reported rectangle change leads to Refit. Measuring that group stores its content origin, on
 * which its drawing, invalidation and scroll offset depend.
 */
#include "panel/views/ControlGroup.h"

#include <algorithm>
#include <vector>

#include "panel/widgets/CGroup.h"
#include "platform/gfx/CDC.h"
#include "project/CUG.h"
#include "project/app/doc/CContainer.h"

namespace {
// Flag bits of a frame: auto-size, transparent, moves with the selection,
// owned by its parent.
constexpr uint32_t kFrameFlags = VOF_AUTO_SIZE | VOF_TRANSPARENT | VOF_MOVES_WITH_SELECTION | VOF_OWNED_CHILD;
// A child (or frame) with this flag keeps at least its current size.
constexpr uint32_t kKeepsSize = 0x20;
// A change of rectangle reported by a module.
constexpr int32_t kRectChanged = VN_RECT_CHANGED;

// A null object and an object without a module both give null, so callers need one test. The
// result has the type of OnNotify's source, so the two can be compared directly.
Notifier* OwnerNotifier(CVisualOb* ob) {
  CUG* owner = ob ? ob->GetOwner() : nullptr;
  return owner ? static_cast<Notifier*>(owner) : nullptr;
}
}  // namespace

// --- control_frame2 ------------------------------------------------------------------------

control_frame2::control_frame2(CUG* module) : WithChildren<CPaintObject>(module) { SetFlags(kFrameFlags, true); }

// Inside a destructor this call resolves to this class's Close, not to an override, and it does
// nothing when the frame is not open.
control_frame2::~control_frame2() { Close(); }

CVisualOb* control_frame2::GetChild() {
  ChildList* list = GetChildList();
  return list->empty() ? nullptr : list->front();
}

// grid_ is set only while Fill runs PopulateVisualObject, so the module's calls land in the grid
// during that time and in the frame itself at other times.
void control_frame2::AddChild(CVisualOb* child, bool atFront) {
  if (grid_ && child != grid_) {
    grid_->AddItem(child, grid_->GetRowCount(), 0);
    return;
  }
  WithChildren<CPaintObject>::AddChild(child, atFront);
}

// Both Open and GetPreferredSize come here, so a frame can be measured before it opens. filling_
// stops the recursion that would follow if the module asked for the frame's size while adding its
// contents. A frame left without a child asks its module again on the next call.
void control_frame2::Fill() {
  if (filling_ || GetChild()) return;
  CUG* module = GetOwner();
  if (!module) return;
  filling_ = true;
  module->AddPanelContents(this);
  if (!GetChild()) {
    // A panel control fills its frame as a module frame is filled: each
    // object in the next row of a grid.
    grid_ = new CGroup;
    grid_->SetSpacing(0, 0);
    grid_->SetFlags(VOF_OWNED_CHILD | VOF_HINT_FROM_PARENT, true);
    WithChildren<CPaintObject>::AddChild(grid_, false);
    module->PopulateVisualObject(this);
    CGroup* grid = grid_;
    // Cleared before the grid may be deleted, so AddChild cannot reach a grid that is gone; the
    // local pointer serves the check below.
    grid_ = nullptr;
    if (grid->GetChildList()->empty()) DeleteChild(grid);
  }
  filling_ = false;
  if (CVisualOb* child = GetChild()) {
    child->SetRect(GetClientRect());
    // The flag is copied up from the child, so AutoSize and the frame's holder find it on the
    // frame too.
    if (child->HasFlags(kKeepsSize)) SetFlags(kKeepsSize, true);
  }
}

void control_frame2::Open() {
  if (IsOpen()) return;
  CUG* module = GetOwner();
  if (module) {
    static_cast<Notifier*>(module)->AddListener(this);
    const tw::Rect stored = module->GetRect(GetViewKind());
    // Must be settled before AutoSize, because GetRect and SetRect choose between rect_ and the
    // module's rectangle by it. A stored rectangle with no width or no height, such as (10, 10,
    // 10, 40), counts as none.
    ownRect_ = stored.right <= stored.left || stored.bottom <= stored.top;
  }
  Fill();
  AutoSize(nullptr);
  // The child has its final rectangle before it opens.
  if (CVisualOb* child = GetChild()) child->SetRect(GetClientRect());
  WithChildren<CPaintObject>::Open();
}

void control_frame2::Close() {
  if (!IsOpen()) return;
  // Owned contents are deleted: the next open asks the module again.
  WithChildren<CPaintObject>::Close();
}

CVisualOb::Point control_frame2::GetPreferredSize() {
  Fill();
  CVisualOb* child = GetChild();
  return child ? child->GetPreferredSize() : Point{kEmptySize, kEmptySize};
}

CVisualOb::Rect control_frame2::GetRect() { return ownRect_ || !owner_ ? rect_ : CPaintObject::GetRect(); }

void control_frame2::SetRect(const Rect& r) {
  if (ownRect_ || !owner_) rect_ = r;
  CPaintObject::SetRect(r);
  if (CVisualOb* child = GetChild()) child->SetRect(r.AtOrigin());
}

// The top-left corner stays and the size follows the child. With the keep-size flag each side is
// taken separately: a current 120 x 40 and a preferred 100 x 60 give 120 x 60.
void control_frame2::AutoSize(CVisualOb*) {
  const Rect r = GetRect();
  Point size{kEmptySize, kEmptySize};
  if (CVisualOb* child = GetChild()) {
    size = GetPreferredSize();
    if (child->HasFlags(kKeepsSize) || HasFlags(kKeepsSize)) {
      // The stored size wins where it is larger.
      const Rect c = child->HasFlags(kKeepsSize) ? child->GetRect() : r;
      size.x = std::max(size.x, c.Width());
      size.y = std::max(size.y, c.Height());
    }
  }
  const Rect wanted = Rect::FromSize(r.left, r.top, size.x, size.y);
  // Stopping on an unchanged rectangle keeps parent and frame from resizing each other without
  // end.
  if (wanted == r) return;
  SetRect(wanted);
  // Called after SetRect, so the parent measures the frame's new rectangle.
  if (parent_) parent_->AutoSize(this);
}

void control_frame2::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  // This code belongs to the contents: the child gets it in place of the base class, and without a
  // child it is dropped.
  if (code == 50) {
    if (CVisualOb* child = GetChild()) child->OnNotify(source, code, data);
    return;
  }
  WithChildren<CPaintObject>::OnNotify(source, code, data);
}

void control_frame2::OnClickedByParent(CVisualOb* parent) {
  if (CVisualOb* child = GetChild()) child->OnClickedByParent(parent);
}

// --- control_group -------------------------------------------------------------------------

control_group::control_group(CContainer* container) : CMyView_base(container) { SetFlags(VOF_OWNED_CHILD, true); }

void control_group::SetFocus() {
  if (!FocusFirstTabChild(*this)) CPaintObject::SetFocus();
}

// Uses each child's current position but its preferred size: a child at (10, 5) that prefers 50 x
// 20 reaches (60, 25), whatever its present width.
CVisualOb::Point control_group::GetPreferredSize() {
  Point extent{0, 0};
  for (CVisualOb* child : *GetChildList()) {
    const Rect r = child->GetRect();
    const Point size = child->GetPreferredSize();
    extent.x = std::max(extent.x, r.left + size.x);
    extent.y = std::max(extent.y, r.top + size.y);
  }
  return extent;
}

// --- control_group_auto_size ---------------------------------------------------------------

control_group_auto_size::control_group_auto_size(CContainer* container) : control_group(container) {
  SetFlags(VOF_AUTO_SIZE | VOF_TRANSPARENT, true);
}

control_group_auto_size::~control_group_auto_size() {
  for (CVisualOb* child : *GetChildList()) StopListening(child);
  Close();
}

// Measuring has a side effect: it replaces origin_. Children at (-10, -5, 40, 30) and (20, 10, 90,
// 60) give the origin (-10, -5) and the size 100 x 65.
CVisualOb::Point control_group_auto_size::GetPreferredSize() {
  Rect all{};
  for (CVisualOb* child : *GetChildList()) all = platform::ui::Union(all, child->GetRect());
  origin_ = {all.left, all.top};
  return {all.Width(), all.Height()};
}

// With the origin at (30, 20), a child whose left edge is 30 is painted at 0. The old viewport
// origin is put back for whatever is drawn next.
void control_group_auto_size::Draw(CDC& dc) {
  const CPoint old = dc.OffsetViewportOrg(-origin_.x, -origin_.y);
  control_group::Draw(dc);
  dc.SetViewportOrg(old);
}

void control_group_auto_size::InvalidateRect(Rect r) {
  control_group::InvalidateRect(r.Offset(-origin_.x, -origin_.y));
}

// Refit does nothing while the group is closed, so children added before opening are first
// measured here.
void control_group_auto_size::Open() {
  control_group::Open();
  Refit();
}

void control_group_auto_size::AddChild(CVisualOb* child, bool atFront) {
  control_group::AddChild(child, atFront);
  Listen(child);
  Refit();
}

void control_group_auto_size::RemoveChild(CVisualOb* child) {
  // StopListening leaves child out of its search for others of the same module, so it can run
  // while child is still in the list.
  StopListening(child);
  control_group::RemoveChild(child);
  Refit();
}

void control_group_auto_size::Listen(CVisualOb* child) {
  Notifier* owner = OwnerNotifier(child);
  // One registration per module, however many of its children are here; the single RemoveListener
  // in StopListening relies on that.
  if (owner && !owner->HasListener(this)) owner->AddListener(this);
}

void control_group_auto_size::StopListening(CVisualOb* child) {
  Notifier* owner = OwnerNotifier(child);
  if (!owner) return;
  // Another child of the same module still needs the notifications.
  for (CVisualOb* other : *GetChildList())
    if (other != child && OwnerNotifier(other) == owner) return;
  owner->RemoveListener(this);
}

void control_group_auto_size::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  // A change of the group's own module is left to the base class, as is one from a module with no
  // child here.
  if (code == kRectChanged && source && source != OwnerNotifier(this)) {
    for (CVisualOb* child : *GetChildList())
      if (OwnerNotifier(child) == source) {
        Refit();
        return;
      }
  }
  control_group::OnNotify(source, code, data);
}

void control_group_auto_size::Refit() {
  if (!IsOpen()) return;
  const Rect oldRect = GetRect();
  // Both old values are saved before GetPreferredSize, which overwrites origin_.
  const Point oldOrigin = origin_;
  const Point size = GetPreferredSize();
  if (size.x != oldRect.Width() || size.y != oldRect.Height())
    CPaintObject::SetRect(Rect::FromSize(oldRect.left, oldRect.top, size.x, size.y));
  const bool moved = oldOrigin.x != origin_.x || oldOrigin.y != origin_.y;
  if (!moved && size.x == oldRect.Width() && size.y == oldRect.Height()) return;
  if (parent_) {
    parent_->AutoSize(this);
    // The union covers the area the group has left as well as the one it now takes, so both are
    // repainted.
    parent_->InvalidateRect(platform::ui::Union(oldRect, GetRect()));
  }
  // The offset is the shift of the children's place inside the group. If the origin goes from (30,
  // 20) to (10, 20), a child at 30 was shown at 0 and is now shown at 20, hence 20 to the right.
  // The loop walks a copy, so a change to the child list during a move cannot break it.
  if (moved)
    for (CVisualOb* child : std::vector<CVisualOb*>(GetChildList()->begin(), GetChildList()->end()))
      child->MoveBy(oldOrigin.x - origin_.x, oldOrigin.y - origin_.y);
}
