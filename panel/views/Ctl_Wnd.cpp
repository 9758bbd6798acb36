/*
 * Builds a module's frame round a grid on opening and keeps the grid, the border and the pin
 * labels in step. grid_ is the shared state: Open sets it before the module is asked for contents,
 * and those come back through AddChild, which looks at grid_ to choose their place. SetRect then
 * enlarges the frame where needed, places the grid and tells the labels. Close clears grid_, after
 * which measuring and adding take their no-grid paths.
 */
#include "panel/views/Ctl_Wnd.h"

#include <algorithm>
#include <vector>

#include "panel/widgets/CGroup.h"
#include "panel/views/CPlugWnd.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "project/CUG.h"

namespace {
// Notifications the frame passes to its pin labels.
constexpr int32_t kPinLabelsMoved = 45;
constexpr int32_t kPinLabelsSelection = 46;
}  // namespace

Ctl_Wnd::Ctl_Wnd(CUG* module) : WithChildren<CPaintObject>(module) {
  SetFlags(VOF_OWNED_CHILD | VOF_MOVES_WITH_SELECTION | VOF_HIGHLIGHT_FRAME | VOF_HAS_TOOLTIP | VOF_AUTO_SIZE, true);
}

Ctl_Wnd::~Ctl_Wnd() { Close(); }

void Ctl_Wnd::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  if (code == NC_TITLE) return;
  // The labels are told first, and the notification then still goes to the base class under its
  // own code.
  if (code == NC_SELECTION) NotifyPlugWnds(kPinLabelsSelection);
  WithChildren<CPaintObject>::OnNotify(source, code, data);
}

void Ctl_Wnd::NotifyPlugWnds(int32_t code) {
  if (!grid_) return;
  // Walks a copy, so a label that changes the grid's list while handling the code does not break
  // the loop. Children of other types are skipped.
  for (CVisualOb* child : std::vector<CVisualOb*>(grid_->GetChildList()->begin(), grid_->GetChildList()->end()))
    if (auto* label = dynamic_cast<CPlugWnd*>(child)) label->OnNotify(nullptr, code, 0);
}

void Ctl_Wnd::Open() {
  if (IsOpen()) return;
  CUG* module = GetOwner();
  if (module) module->AddListener(this);
  grid_ = new CGroup;
  grid_->SetSpacing(0, 0);
  grid_->SetFlags(VOF_OWNED_CHILD | VOF_HINT_FROM_PARENT, true);
  // Calls the base directly: grid_ is already set, so this class's AddChild would try to put the
  // grid into itself.
  CVisualOb::AddChild(grid_, false);
  if (module) module->PopulateVisualObject(this);

  const int32_t kind = GetViewKind();
  const tw::Rect stored = module ? module->GetRect(kind) : tw::Rect{rect_.left, rect_.top, rect_.right, rect_.bottom};
  ownRect_ = stored.right <= stored.left || stored.bottom <= stored.top;
  const Rect r = ownRect_ ? rect_ : Rect{stored.left, stored.top, stored.right, stored.bottom};
  // Measured after the module has filled the grid, so the contents count.
  Point s = GetPreferredSize();
  // With this flag the larger of stored and needed size wins on each side. A grid of 80 x 30 needs
  // 83 x 33 with its border of 3; a stored 100 x 20 then gives 100 x 33.
  if (HasFlags(0x20)) {
    s.x = std::max(s.x, r.Width());
    s.y = std::max(s.y, r.Height());
  }
  // Placed before the base class opens, so the grid has its rectangle by then.
  SetRect(Rect::FromSize(r.left, r.top, s.x, s.y));
  WithChildren<CPaintObject>::Open();
}

CVisualOb::Rect Ctl_Wnd::GetRect() { return ownRect_ || !owner_ ? rect_ : CPaintObject::GetRect(); }

void Ctl_Wnd::SetRect(const Rect& requested) {
  // The border's rule: at least the grid plus the border; the grid fills
  // the frame less the border.
  const int border = BorderWidth();
  // The border is taken off once per direction, not once per side. A request for 40 x 20 with a 60
  // x 10 grid and a border of 1 becomes 61 x 20, and the grid gets 60 x 19.
  Rect r = requested;
  if (grid_) {
    const Point g = grid_->GetPreferredSize();
    r.right = std::max(r.right, r.left + g.x + border);
    r.bottom = std::max(r.bottom, r.top + g.y + border);
    grid_->SetRect({0, 0, r.Width() - border, r.Height() - border});
  }
  rect_ = r;
  CPaintObject::SetRect(r);
  // Sent last, so the labels find the grid and the frame already in their new places.
  NotifyPlugWnds(kPinLabelsMoved);
}

CVisualOb::Point Ctl_Wnd::GetPreferredSize() {
  if (!grid_) return {10, 10};
  const Point g = grid_->GetPreferredSize();
  return {g.x + BorderWidth(), g.y + BorderWidth()};
}

void Ctl_Wnd::Close() {
  if (!IsOpen()) return;
  WithChildren<CPaintObject>::Close();  // deletes the grid with its contents
  // The pointer must not outlive the grid: GetPreferredSize, SetRect and AddChild use it whenever
  // it is not null.
  grid_ = nullptr;
}

void Ctl_Wnd::AddChild(CVisualOb* child, bool atFront) {
  if (!grid_) {
    WithChildren<CPaintObject>::AddChild(child, atFront);
    return;
  }
  grid_->AddItem(child, grid_->GetRowCount(), 0);
}

void Ctl_Wnd::PaintSelf(CDC& dc) {
  const Rect client = GetClientRect();
  if (HasFlags(0x2))
    dc.FillSolidRect(platform::ui::ToCRect(client), platform::ui::GetSysColor(platform::ui::COLOR_BTNFACE));
  if (GetViewKind() == tw::VK_PANEL) return;
  // Elsewhere the border is a raised edge.
  dc.Draw3dRect(platform::ui::ToCRect(client), platform::ui::GetSysColor(platform::ui::COLOR_BTNHIGHLIGHT),
                platform::ui::GetSysColor(platform::ui::COLOR_BTNSHADOW));
}

void Ctl_Wnd::OnLButtonDblClkSelf(unsigned, int, int) {
  if (CUG* module = GetOwner()) module->Open();
}
