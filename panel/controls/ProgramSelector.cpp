/*
 * Builds and lays out a strip of program controls above a wrapped view. The constructor collects
 * the widgets the module's parameters call for and files them in row 0; the view is added later in
 * row 1. The grid in items_ is kept beside the child list, so AddItem and RemoveChild change both.
 * Size requests and size changes go through LayoutStrip, which breaks the strip into lines.
 */
#include "panel/controls/ProgramSelector.h"

#include <algorithm>

#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/widgets/CMyEdit.h"
#include "panel/widgets/CMyTextButton.h"
#include "panel/widgets/CMyTextLabel.h"
#include "panel/widgets/ParameterControl.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Window.h"
#include "project/CDocOb.h"
#include "project/control_mapper.h"
#include "project/generic_parameter.h"

namespace {

// The text colour of the "FILE" and " COPY" buttons (red 100, green 100).
constexpr COLORREF kButtonText = RGB(100, 100, 0);

CVisualOb* MenuImage(const char* image, int32_t type, CDocOb* module) {
  return new CMyBmpCtrl(image, new control_mapper_bmc_menu(type, module));
}

CVisualOb* MenuText(const char* text, int32_t type, CDocOb* module) {
  auto* button = new CMyTextButton(text, {}, kButtonText, kButtonText, new control_mapper_bmc_menu(type, module));
  button->SetTransparent(true);
  button->SetTextColour(kButtonText);
  button->SetFlags(VOF_OWNED_CHILD, true);
  return button;
}

// The "Chan" label beside the channel's own control.
CVisualOb* ChannelGroup(generic_parameter* channel) {
  auto* group = new CGroup;
  auto* label = new CMyTextLabel("Chan");
  label->SetFlags(VOF_OWNED_CHILD, true);
  label->SetTextColour(0);
  // Black on the strip's white (a label's own background is blue).
  label->SetTransparent(true);
  group->AddItem(label, 0, 0);
  if (CVisualOb* control = tw::panel::CreateParameterControl(channel)) {
    control->SetFlags(VOF_OWNED_CHILD, true);
    group->AddItem(control, 0, 1);
  }
  return group;
}

}  // namespace

CPatchSelDecorator::CPatchSelDecorator(CDocOb* module) {
  SetFlags(VOF_OWNED_CHILD, true);
  SetTabIndex(1);
  std::vector<CVisualOb*> strip;
  if (module) {
    if (module->FindParameter("Program", false)) {
      strip.push_back(MenuImage("arrow_left", control_mapper_bmc_menu::kPreviousProgram, module));
      strip.push_back(MenuImage("arrow_right", control_mapper_bmc_menu::kNextProgram, module));
    }
    if (generic_parameter* name = module->FindParameter("Program Name", false)) {
      if (CVisualOb* control = tw::panel::CreateParameterControl(name)) {
        if (auto* edit = dynamic_cast<CMyEdit*>(control)) edit->SetWidthChars(kNameChars);
        strip.push_back(control);
      }
      strip.push_back(MenuImage("drop_down", control_mapper_bmc_menu::kProgramList, module));
    }
    if (generic_parameter* channel = module->FindParameter("Channel", false)) strip.push_back(ChannelGroup(channel));
  }
  strip.push_back(MenuText("FILE", control_mapper_bmc_menu::kFileMenu, module));
  strip.push_back(MenuText(" COPY", control_mapper_bmc_menu::kCopyPatches, module));
  for (size_t i = 0; i < strip.size(); ++i) {
    CVisualOb* item = strip[i];
    // Each pointer pushed above is non-null, so it can be used ahead of AddItem's null check.
    // Numbering from 1 leaves 0 to the view.
    item->SetTabIndex(static_cast<int>(i) + 1);
    AddItem(item, 0, static_cast<int>(i));
  }
}

// Left to a base destructor, closing would run after items_ is gone and without this class's
// overrides.
CPatchSelDecorator::~CPatchSelDecorator() { Close(); }

void CPatchSelDecorator::AddItem(CVisualOb* ob, int row, int column) {
  if (!ob) return;
  AddOwnedChild(ob, false);
  items_.push_back({ob, row, column});
}

CVisualOb* CPatchSelDecorator::GetWrappedView() const {
  for (const group_item& item : items_)
    if (item.row == 1) return item.ob;
  return nullptr;
}

void CPatchSelDecorator::RemoveChild(CVisualOb* child) {
  // The grid entry goes first, so that items_ does not keep a pointer to a child that has left.
  items_.erase(std::remove_if(items_.begin(), items_.end(), [child](const group_item& i) { return i.ob == child; }),
               items_.end());
  WithChildren<CPaintObject>::RemoveChild(child);
}

void CPatchSelDecorator::SetFocus() {
  if (!FocusFirstTabChild(*this)) CPaintObject::SetFocus();
}

int CPatchSelDecorator::LayoutStrip(int width, bool place) {
  int x = 0, line = 0, bottom = 0;
  for (const group_item& item : items_) {
    if (item.row != 0) continue;
    const Point size = item.ob->GetPreferredSize();
    // An item that does not fit starts a new line, even at the start of
    // one: an item wider than the strip leaves the line above it empty.
    if (width < x + size.x) {
      ++line;
      x = 0;
    }
    const int top = kLineHeight * line + (kLineHeight - size.y) / 2;
    if (place) item.ob->SetRect(Rect::FromSize(x, top, size.x, size.y));
    x += size.x + gap_;
    bottom = std::max(bottom, top + size.y);
  }
  return bottom;
}

CVisualOb::Point CPatchSelDecorator::GetPreferredSize() {
  CVisualOb* view = GetWrappedView();
  const Point size = view ? view->GetPreferredSize() : Point{};
  // The strip wraps at the view's width, so a narrow view makes it taller. Without a view it is
  // measured at width 0.
  return {size.x, size.y + LayoutStrip(size.x, false)};
}

void CPatchSelDecorator::SetRect(const Rect& r) {
  // The old size has to be read before the base class takes the new rectangle. Children are placed
  // relative to the decorator, so a plain move needs no new layout.
  const Rect old = GetRect();
  if (r.Width() == old.Width() && r.Height() == old.Height()) {
    CPaintObject::SetRect(r);
    return;
  }
  CPaintObject::SetRect(r);
  const int strip = LayoutStrip(r.Width(), true);
  if (CVisualOb* view = GetWrappedView()) view->SetRect({0, strip, r.Width(), r.Height()});
}

void CPatchSelDecorator::PaintSelf(CDC& dc) {
  const Rect client = GetClientRect();
  const COLORREF old = dc.SetBkColor(RGB(255, 255, 255));
  const CRect area = platform::ui::ToCRect(client);
  // ETO_OPAQUE fills the rectangle with the background colour, so this text call serves as a fill
  // of the whole client area.
  dc.ExtTextOut(0, 0, ETO_OPAQUE, &area, "");
  dc.SetBkColor(old);
}

void CPatchSelDecorator::Draw(CDC& dc) {
  PaintSelf(dc);
  const CRect clip = dc.GetClipBox();
  ChildList* list = GetChildList();
  // The list is walked from its end, so its first child is drawn last and comes out on top.
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    CVisualOb* child = *it;
    if (!child->IsOpen()) continue;
    const Rect r = child->GetRect();
    if (platform::ui::Intersect(r, {clip.left, clip.top, clip.right, clip.bottom}).IsEmpty()) continue;
    const int saved = dc.SaveDC();
    // r is in the decorator's coordinates, so the clip must be set before the origin moves to the
    // child's corner.
    dc.IntersectClipRect(platform::ui::ToCRect(r));
    dc.OffsetViewportOrg(r.left, r.top);
    child->Draw(dc);
    dc.RestoreDC(saved);
  }
}
