/*
 * Paints a module's title bar and turns the module's notices into label flags, icons and caption
 * colours. OnNotify only changes state; ShownIcon later picks the icon from the flags, and
 * PaintSelf draws it over the finished label. The module is not owned, and module_ becomes null
 * when the module announces its end.
 */
#include "panel/views/CUGWndTitle.h"

#include <algorithm>

#include "platform/gfx/CDC.h"
#include "project/CUG.h"

namespace {

// Caption colours of the classic scheme (the structure view's titles).
constexpr COLORREF kActiveCaption = RGB(0, 0, 128);
constexpr COLORREF kCaptionText = RGB(255, 255, 255);
constexpr COLORREF kInactiveCaption = RGB(128, 128, 128);
constexpr COLORREF kInactiveCaptionText = RGB(192, 192, 192);

// The notice carries the address of a byte, not the value itself; a null address counts as false.
bool ByteAt(intptr_t data) { return data && *reinterpret_cast<const unsigned char*>(data) != 0; }

}  // namespace

CUGWndTitle::CUGWndTitle(CUG* module) : module_(module) { SetFlags(VOF_FILL_COLUMN, true); }

CUGWndTitle::~CUGWndTitle() {
  if (module_) module_->RemoveListener(this);
}

void CUGWndTitle::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  switch (code) {
    case NC_SELECTION: ShowSelection(); return;
    case NC_DISABLED: SetLabelFlag(LF_ICON, ByteAt(data)); return;
    case NC_SPARE_FLAG: SetLabelFlag(LF_ICON2, ByteAt(data)); return;
    case NC_DESTROYED:
    case NC_GOING_AWAY:
      // Forgetting the module here keeps the destructor from calling into it later. The break
      // still lets the base label see the notice.
      if (module_ && source == static_cast<Notifier*>(module_)) module_ = nullptr;
      break;
    default: break;
  }
  CMyTextLabel::OnNotify(source, code, data);
}

void CUGWndTitle::Open() {
  CMyTextLabel::Open();
  // A module that is already selected gets its colours here, without waiting for the next
  // NC_SELECTION.
  ShowSelection();
}

void CUGWndTitle::ShowSelection() {
  if (!module_ || GetViewKind() != tw::VK_STRUCTURE) return;
  const bool selected = module_->IsSelected();
  textColour_ = selected ? kCaptionText : kInactiveCaptionText;
  background_ = selected ? kActiveCaption : kInactiveCaption;
  Invalidate(true);
}

int32_t CUGWndTitle::ShownIcon() const {
  if (labelFlags_ & LF_ICON) return kIconDisabled;
  if (labelFlags_ & LF_ICON2) return kIconSpareHidden;
  return iconId_;
}

CVisualOb::Point CUGWndTitle::GetPreferredSize() {
  Point size = CMyTextLabel::GetPreferredSize();
  // A text 3 wide is raised to 6 before the icon is added, so with an icon the result is 22.
  size.x = std::max(size.x, 6);
  if ((labelFlags_ & LF_ICON) || iconId_ != 0) size.x += kSmallIcon;
  return size;
}

void CUGWndTitle::PaintSelf(CDC& dc) {
  PaintLabel(dc);
  const int32_t icon = ShownIcon();
  if (icon == 0) return;
  // In a parent 200 wide the icon starts at x = 184. That value is used in the label's own
  // coordinates, so it meets the parent's right edge when the label starts at the parent's left
  // edge.
  const int parentWidth = parent_ ? parent_->GetClientRect().Width() : GetClientRect().Width();
  DrawSmallIcon(dc, icon, parentWidth - kSmallIcon, 0);
}

bool CUGWndTitle::DrawSmallIcon(CDC& dc, int32_t id, int x, int y) {
  // The caller's pen and brush come back through RestoreDC, which each case must reach: a new case
  // should break, not return.
  const int saved = dc.SaveDC();
  bool drawn = true;
  switch (id) {
    case kIconDisabled: {  // a red "no entry" disc with a white bar
      CBrush red(RGB(200, 0, 0));
      dc.SelectStockObject(NULL_PEN);
      dc.SelectObject(&red);
      // The disc is 14 pixels across, and the bar fills rows 7 and 8, the middle of the 16-pixel
      // square.
      dc.Ellipse(x + 1, y + 1, x + 15, y + 15);
      dc.FillSolidRect(x + 4, y + 7, 8, 2, RGB(255, 255, 255));
      break;
    }
    case kIconSpareHidden:  // a hollow square: a pin kept out of sight
      dc.Draw3dRect(CRect(x + 4, y + 4, x + 12, y + 12), RGB(64, 64, 64), RGB(64, 64, 64));
      break;
    case kIconContainer:  // two stacked boxes: a module that holds modules
      dc.Draw3dRect(CRect(x + 2, y + 2, x + 11, y + 10), RGB(0, 0, 0), RGB(0, 0, 0));
      dc.Draw3dRect(CRect(x + 5, y + 6, x + 14, y + 14), RGB(0, 0, 0), RGB(0, 0, 0));
      break;
    default: drawn = false; break;
  }
  dc.RestoreDC(saved);
  return drawn;
}
