/*
 * Turns presses of the mouse or the space bar into parameter values and passes them on to an
 * optional menu mapper. Both inputs meet in PressAction and ReleaseAction. The text colour is not
 * set there: it follows in OnValueChanged, from the parameter's own value.
 */
#include "panel/widgets/CMyTextButton.h"

#include "panel/widgets/CMyBmpCtrl.h"
#include "platform/ui/Input.h"
#include "project/generic_parameter.h"

CMyTextButton::CMyTextButton(const CString& text, const Rect& rect, COLORREF onColour, COLORREF offColour,
                             control_mapper_bmc_menu* mapper)
    : CMyTextLabel(text, rect, false), m_offColour(offColour), m_onColour(onColour), m_mapper(mapper) {
  if (m_mapper) m_mapper->SetWidget(this);
}

CMyTextButton::~CMyTextButton() { delete m_mapper; }

void CMyTextButton::OnValueChanged() {
  generic_parameter* p = GetWatchedParameter();
  // Exactly 0.5 still shows the off colour.
  if (p) SetTextColour(p->GetNormalized() > 0.5f ? m_onColour : m_offColour);
}

void CMyTextButton::OnCommand(int id, int, int) {
  if (m_mapper) m_mapper->Command(GetViewKind(), id);
}

void CMyTextButton::PressAction() {
  // A push button writes 1 on every press. A toggle goes to 1 only from exactly 0, so a parameter
  // at 0.3 goes to 0.
  if (generic_parameter* p = GetWatchedParameter())
    p->SetNormalized(!m_toggle || p->GetNormalized() == 0.0f ? 1.0f : 0.0f);
  if (m_mapper) m_mapper->SetValue(1.0f);
}

void CMyTextButton::ReleaseAction() {
  // A toggle button leaves before the mapper is told, so its mapper hears presses only.
  if (m_toggle) return;
  if (generic_parameter* p = GetWatchedParameter()) p->SetNormalized(0.0f);
  if (m_mapper) m_mapper->SetValue(0.0f);  // a menu opens now
}

void CMyTextButton::OnKeyDownSelf(unsigned key, unsigned repeat, unsigned flags) {
  if (key == platform::ui::VK_SPACE) PressAction();
  CMyTextLabel::OnKeyDownSelf(key, repeat, flags);
}

void CMyTextButton::OnKeyUpSelf(unsigned key, unsigned repeat, unsigned flags) {
  if (key == platform::ui::VK_SPACE) ReleaseAction();
  CMyTextLabel::OnKeyUpSelf(key, repeat, flags);
}

void CMyTextButton::OnLButtonDownSelf(unsigned flags, int x, int y) {
  if (!HasFlags(VOF_READ_ONLY)) {
    SetCapture();
    PressAction();
  }
  // Runs for a read-only button too, which handles the click but takes no capture and changes
  // nothing.
  HandleLButtonDown(flags, x, y);
}

void CMyTextButton::OnLButtonUpSelf(unsigned, int, int) {
  // Without the capture no press began here, as on a read-only button, so there is nothing to let
  // go.
  if (GetCapture() != this) return;
  ReleaseCapture();
  ReleaseAction();
}

void CMyTextButton::ShowListMenu(generic_parameter* parameter) { tw::PopupParameterList(*this, parameter); }

void CMyTextButton::ShowCommandMenu(const std::vector<std::pair<int32_t, CString>>& entries) {
  tw::PopupCommands(*this, entries);
}
