/*
 * Keeps a spinner and a vertical slider in step with a watched parameter, in both directions. A
 * parameter change arrives in OnValueChanged and moves the control. A user's move takes another
 * way out: the spinner leaves the writing to its buddy edit box, while the slider writes the
 * normalised value itself. Both fill in their position in Open, once the base class has opened.
 */
#include "panel/widgets/CMySpinButtonCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/Conversion.h"
#include "panel/widgets/CMyEdit.h"
#include "project/generic_parameter.h"

namespace {
const CString kEditStyle = "control_edit";
constexpr int kNoParameterLower = 1;
constexpr int kNoParameterUpper = 128;

// The spinner counts in 16 bits; values beyond stop at its ends instead of
// wrapping to the other sign (a range up to 40000 must not run negative).
int To16(int32_t v) { return std::clamp<int32_t>(v, INT16_MIN, INT16_MAX); }
}  // namespace

// --- CMySpinButtonCtrl -------------------------------------------------------

void CMySpinButtonCtrl::SetBuddyEdit(CMyEdit* buddy) {
  buddyEdit_ = buddy;
  SetBuddy(buddy);
}

void CMySpinButtonCtrl::OnValueChanged() {
  // The value is read from the parameter's decimal text and then limited, so a value of 40000 puts
  // the spinner at 32767.
  if (generic_parameter* p = GetWatchedParameter()) SetPos(To16(StringToInt(p->GetValueAsText(), 10)));
}

void CMySpinButtonCtrl::OnEnabledChanged() {
  generic_parameter* p = GetWatchedParameter();
  EnableWindow(!p || p->IsEditable());
}

void CMySpinButtonCtrl::Open() {
  CStdControlOb::Open();
  // Pairs the two again after the base has opened, for a buddy that was handed over earlier.
  SetBuddy(buddyEdit_);
  OnEnabledChanged();
  if (generic_parameter* p = GetWatchedParameter()) {
    // The range goes in before the position, so that the position is set against the new limits.
    SetRange(To16(p->GetMinValue()), To16(p->GetMaxValue()));
    OnValueChanged();
  } else {
    SetRange(kNoParameterLower, kNoParameterUpper);
    SetPos(kNoParameterLower);
  }
}

CVisualOb::Point CMySpinButtonCtrl::GetPreferredSize() {
  Point c = WidgetCharSize(*this, kEditStyle);
  return {std::max(c.x, 18), std::max(c.y, 20)};
}

void CMySpinButtonCtrl::OnLButtonDown(unsigned flags, platform::ui::Point p) {
  // Selecting can run code that destroys this spinner. The token is taken beforehand, and the base
  // handler runs only if the object is still there.
  auto life = LifeToken();
  RequestSelectSelf();
  if (!life.expired()) SpinButton::OnLButtonDown(flags, p);
}

void CMySpinButtonCtrl::OnPosChanged(int) {
  // The buddy shows the new number; the parameter takes it at once.
  if (buddyEdit_) buddyEdit_->CommitNow();
}

// --- CMySliderCtrl -----------------------------------------------------------

namespace {
constexpr int kSliderRange = 100;
constexpr int kTickEvery = 10;
}  // namespace

CMySliderCtrl::CMySliderCtrl() {
  SetFlags(VOF_CENTRE_IN_CELL, true);
  SetVertical(true);
  SetRange(0, kSliderRange);
  SetTicFreq(kTickEvery);
}

int CMySliderCtrl::PositionFor(float x) {
  // Adding 0.5 before floor rounds to the nearest step: x = 0.25 gives floor(75.5) = 75. The clamp
  // works on the double, so an x far outside 0..1 ends at 0 or 100 before the cast to int.
  const double pos = std::floor(kSliderRange - static_cast<double>(x) * kSliderRange + 0.5);
  return static_cast<int>(std::clamp(pos, 0.0, static_cast<double>(kSliderRange)));
}

void CMySliderCtrl::OnValueChanged() {
  if (generic_parameter* p = GetWatchedParameter()) SetPos(PositionFor(p->GetNormalized()));
}

void CMySliderCtrl::Open() {
  CStdControlOb::Open();
  OnValueChanged();
}

void CMySliderCtrl::OnSetFocus(platform::ui::Window* previous) {
  CStdControlOb::OnSetFocus(previous);
  SelectKeepingFocus();
}

void CMySliderCtrl::OnScroll(unsigned code, int pos) {
  if (code == platform::ui::TB_ENDTRACK) return;  // the move itself was reported already
  // Turns PositionFor round: position 75 gives (100 - 75) * 0.01 = 0.25.
  if (generic_parameter* p = GetWatchedParameter()) p->SetNormalized(static_cast<float>(GetRangeMax() - pos) * 0.01f);
}
