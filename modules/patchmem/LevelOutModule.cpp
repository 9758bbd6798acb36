/*
 * Carries level readings from the DSP twin to the panel. Refresh fetches a reading and
 * ApplyReading converts it and writes "Scaled Value"; OnFeatureChanged then derives the meter
 * position and the control value. Writes to the position or the range take the opposite path
 * through the same method. GetNormalized works separately, from the texts of the range pins and
 * the stored control value.
 */
#include "modules/patchmem/LevelOutModule.h"

#include <algorithm>
#include <cmath>

#include "base/Conversion.h"
#include "platform/classlib/CArchive.h"
#include "engine/graph/ug_base.h"
#include "modules/patchmem/PatchMemModules.h"
#include "modules/controls/UiModules.h"

IMPLEMENT_SERIAL(ui_control2, CControl, 1)
IMPLEMENT_SERIAL(ui_param_float_out, ui_control2, 1)

// --- ui_control2 ----------------------------------------------------------------

void ui_control2::Init(bool loaded) {
  CControl::Init(loaded);
  if (!loaded) CreateFeaturePlugs();
}

// Acts on a pin's first wire only, so later wires do not overwrite what was adopted. Range,
// extension and flags come from the master pin, the value from the pin directly at the other end;
// an empty value leaves the present one alone.
void ui_control2::OnLineAdded(CPlug2* plug) {
  if (!plug || plug->GetOwner() != this || plug->CountLines() != 1 || plug->GetDataType() == 2) return;
  tw::IWire* wire = plug->GetLines().front();
  CPlug2* other = wire ? wire->GetOtherEnd(plug) : nullptr;
  CPlug2* master = other ? other->GetMasterPlug() : nullptr;
  if (!master || master == plug) return;
  SetHint(CString());
  if (plug->GetDataType() != 0) {
    tw::PinRange range;
    master->GetRange(range.a, range.b, range.c, range.d);
    AdoptPinRange(range);
  }
  AdoptFileExtension(master->GetFileExtension());
  RefreshDisplay();
  const CString value = other->GetValueText();
  if (!value.IsEmpty()) SetAllPatchesFromText(value);
  if (master->GetFlags() & 0x2) SetPlugText("Ignore Program Change", CString("1"));
}

// --- ui_param_float_out ---------------------------------------------------------

ui_param_float_out::ui_param_float_out(Module_Info* type) : ui_control2(type) {
  SetSlotCount(1);
  SetValueType(VT_DOUBLE);
  m_hi.SetValueQuiet(10.0f);
  // The order has to match the SCALE_ constants, which are compared with the list's value.
  m_scale.SetEnumList("Volts,dB,VU Stretch (-20 to +3)");
}

bool ui_param_float_out::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: tw::DescribeInput(info, "Unscaled Value", 6, &m_unscaled); return true;
    case 1: tw::DescribeInput(info, "Scaled Value", 6, &m_scaled); return true;
    case 2: tw::DescribeInput(info, "Hi Value", 6, &m_hi); return true;
    case 3: tw::DescribeInput(info, "Lo Value", 6, &m_lo); return true;
    case 4: tw::DescribeInput(info, "Scale", 0, &m_scale, m_scale.GetEnumList()); return true;
    case 5: tw::DescribeInput(info, "Short Name", 1, &m_title); return true;
    case 6: tw::DescribeInput(info, "Long Name", 1, &m_text); return true;
    default: return false;
  }
}

// Three straight pieces that meet at their joints: -20 dB gives 0, -8.75 gives 0.1125, -3 gives
// 0.4 and +3 gives 1. Lower levels stay at 0, while levels above +3 go past 1.
float ui_param_float_out::VuStretchPosition(float d) {
  if (d >= -3.0f) return (d + 3.0f) * 0.1f + 0.4f;
  if (d >= -8.75f) return (d + 7.0f) * 0.05f + 0.2f;
  return std::max((d + 20.0f) * 0.01f, 0.0f);
}

void ui_param_float_out::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  tw::BusyScope busy(m_busy);
  if (!busy.Entered()) return;
  const float lo = m_lo.GetValue();
  const float hi = m_hi.GetValue();
  // With Lo -20 and Hi 0, position 0.25 gives -15.
  if (v == &m_unscaled || v == &m_hi || v == &m_lo) m_scaled.SetValue(lo + m_unscaled.GetValue() * (hi - lo));
  if (v == &m_scaled || v == &m_scale) {
    const float s = m_scaled.GetValue();
    float u;
    if (m_scale.GetValue() == SCALE_VU_STRETCH) {
      u = VuStretchPosition(s);
    } else {
      // Bounded below like the meter it drives; an empty range gives 0.
      u = tw::RangePosition(s, lo, hi);
      // The limit sits at the end with the smaller value: position 0 in a normal range, position 1
      // in a reversed one. The other end is left open.
      if (hi > lo && u <= 0.0f) u = 0.0f;
      if (hi < lo && u >= 1.0f) u = 1.0f;
    }
    m_unscaled.SetValue(u);
  }
  if (v == &m_unscaled || v == &m_hi || v == &m_lo || v == &m_scaled || v == &m_scale)
    SetDoubleValue(-1, static_cast<double>(m_scaled.GetValue()));
}

void ui_param_float_out::ApplyReading(float x) {
  float s;
  if (m_scale.GetValue() <= SCALE_VOLTS) {
    s = x * 10.0f;
  } else {
    // The floor joins the curve, as 1e-8 gives -160 + 10 = -150, and it keeps zero and negative
    // readings away from the logarithm. A reading of 0.1 gives -10 dB.
    s = x < 1e-8f ? -150.0f : 20.0f * std::log10(x) + 10.0f;
  }
  m_scaled.SetValue(s);
  StoreValueText(0, FloatToTrimmedString(static_cast<double>(m_scaled.GetValue())));
  OnValueChanged(true);
}

void ui_param_float_out::Refresh() {
  if (auto* twin = dynamic_cast<tw::ILevelReading*>(GetDspObject())) ApplyReading(twin->CurrentReading());
}

float ui_param_float_out::GetNormalized() {
  if (GetValueType() != VT_DOUBLE) return CControl::GetNormalized();
  CPlug2* loPlug = FindPlugByName("Lo Value");
  CPlug2* hiPlug = FindPlugByName("Hi Value");
  const double lo = loPlug ? StringToDouble(loPlug->GetValueAsText()) : 0.0;
  const double hi = hiPlug ? StringToDouble(hiPlug->GetValueAsText()) : 0.0;
  // Also covers both pins missing, since each then counts as 0. A reversed range works: Lo 10, Hi
  // 0 and value 2.5 give 0.75.
  if (hi == lo) return 0.0f;
  const double x = GetDoubleValue(-1);
  return static_cast<float>(std::clamp((x - lo) / (hi - lo), 0.0, 1.0));
}

namespace tw {
void RegisterLevelOutModule() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(ui_control2));
  RegisterUiModule<ui_param_float_out>("Patch Parameter - Level Out", RUNTIME_CLASS(ui_param_float_out));
}
}  // namespace tw
