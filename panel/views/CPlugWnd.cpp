/*
 * Shows a pin's name as a label and tells the pin where its wires attach. Text, alignment and
 * colour are read from the pin at construction and again at each Open, while notices from the pin
 * drive the later updates. Once the pin is destroyed pin_ is null and the pin-related methods do
 * nothing.
 */
#include "panel/views/CPlugWnd.h"

#include "project/CPlug2.h"

CPlugWnd::CPlugWnd(CPlug2* pin) : pin_(pin) {
  fontStyle_ = "plug";
  SetFlags(VOF_FILL_COLUMN | 0x80 | VOF_OWNED_CHILD | VOF_MENU_TO_PARENT | VOF_HAS_TOOLTIP, true);
  if (pin_) pin_->AddListener(this);
  UpdateFromPin();
}

CPlugWnd::~CPlugWnd() {
  if (pin_) pin_->RemoveListener(this);
}

void CPlugWnd::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  switch (code) {
    case NC_DESTROYED:
      if (pin_ && source == static_cast<Notifier*>(pin_)) {
        pin_->RemoveListener(this);
        pin_ = nullptr;
      }
      return;
    case NC_HIGHLIGHT: SetTextColour(static_cast<COLORREF>(data)); return;
    case 45: UpdatePinPosition(); return;
    case 46:
      if (pin_) pin_->NotifyLines(NC_SELECTION, 0);
      return;
    default: CMyTextLabel::OnNotify(source, code, data); return;
  }
}

void CPlugWnd::UpdateFromPin() {
  if (!pin_) return;
  const CString name = pin_->GetName();
  const int32_t direction = pin_->GetDirection();
  // Cleared first, so that a pin whose direction has changed loses its old right alignment.
  labelFlags_ &= ~LF_RIGHT;
  if (direction == 0) {
    text_ = CString("-") + name;
  } else if (direction == 1) {
    text_ = name + CString("-");
    labelFlags_ |= LF_RIGHT;
  } else {
    text_ = name;
  }
  labelFlags_ |= LF_TRANSPARENT;
  textColour_ = CPlug2::GetTypeColour(pin_->GetDataType(), false);
}

void CPlugWnd::Open() {
  UpdateFromPin();
  CMyTextLabel::Open();
  // This has to follow UpdateFromPin, which sets LF_TRANSPARENT for all pins.
  if (pin_ && pin_->IsGuiPlug()) {
    background_ = kGuiPinBackground;
    labelFlags_ &= ~LF_TRANSPARENT;
  }
}

void CPlugWnd::UpdatePinPosition() {
  if (!pin_) return;
  const Rect r = GetClientRect();
  // A label of 60 x 16 gives (61, 8) for an output and (-1, 8) otherwise.
  Point p{pin_->GetDirection() == 1 ? r.Width() + 1 : -1, r.Height() / 2};
  CVisualOb* view = this;
  for (int i = 0; i < 3 && view; ++i) view = view->GetParent();
  // With fewer than three parents above the label, the pin keeps its previous position.
  if (!view) return;
  MapPointTo(view, p);
  pin_->SetPosition(p.x, p.y);
}
