/*
 * Links patch parameters to panel variables for five small modules. BindUiVariable maps a pin
 * number to the member behind it, Init sets up lists or ranges after the base class has run, and
 * OnFeatureChanged reacts when a bound variable changes. The list modules take their entries from
 * plug 2, and BoundedPosition turns a value into its place in a range for two of the float
 * modules. RegisterPatchMemModules ties the classes to their registry names.
 */
#include "modules/control/PatchMemModules.h"

#include "engine/base/Conversion.h"
#include "platform/classlib/CArchive.h"
#include "modules/control/UiModules.h"

// In the MFC scheme the class name and the schema number are written to the archive, so changing
// either affects the reading of saved objects.
IMPLEMENT_SERIAL(ui_param_enum_in2, CUG, 1)
IMPLEMENT_SERIAL(ui_param_enum_in_B, CUG, 1)
IMPLEMENT_SERIAL(ui_param_float_in2, CUG, 1)
IMPLEMENT_SERIAL(ui_param_float_out2, CUG, 1)
IMPLEMENT_SERIAL(ui_param_float_out_b, CUG, 1)

namespace tw {

// Works for falling ranges too: 2.5 between lo 10 and hi 0 gives 0.75. An empty range gives 0
// instead of a division by zero.
float RangePosition(float value, float lo, float hi) {
  const float span = hi - lo;
  if (span == 0.0f) return 0.0f;
  return (value - lo) / span;
}

}  // namespace tw

namespace {

// The position of value in [min, max], limited at the minimum's end only
// (below 0 for a rising range, above 1 for a falling one), so a value past
// the maximum still reports a position past 1.
float BoundedPosition(float value, float min, float max) {
  float u = tw::RangePosition(value, min, max);
  // Both branches limit values under the numerically smaller end. In 0 to 10, -1 gives -0.1 and
  // becomes 0; with min 10 and max 0, -1 gives 1.1 and becomes 1.
  if (max > min) {
    if (u <= 0.0f) u = 0.0f;
  } else if (max < min) {
    if (u >= 1.0f) u = 1.0f;
  }
  return u;
}

}  // namespace

// --- PatchMemListIn2 ------------------------------------------------------------

void ui_param_enum_in2::Init(bool loaded) {
  CUG::Init(loaded);
  if (!loaded) return;
  if (CPlug2* out = GetPlug(2)) m_value.SetEnumList(out->GetEnumList());
}

void ui_param_enum_in2::BindUiVariable(int32_t pinIndex, void* binder) {
  if (pinIndex == 1) tw::BindPinMember(binder, &m_value);
}

// Handles queries for plug 2 and leaves others to the base class. PQ_AUTO_LIST takes over the
// sender's list and value, code 47 the value alone; the value text is read as a decimal integer.
// Without a sender nothing changes.
int32_t ui_param_enum_in2::RoutePlugQuery(CPlug2* plug, CPlug2* sender, int32_t code) {
  if (!plug || plug != GetPlug(2)) return CUG::RoutePlugQuery(plug, sender, code);
  if (!sender) return 0;
  if (code == tw::PQ_AUTO_LIST) {
    m_value.SetEnumList(sender->GetEnumList());
    m_value.SetValue(tw::SaturatedShort(StringToInt(sender->GetValueText(), 10)));
  } else if (code == 47) {
    m_value.SetValue(tw::SaturatedShort(StringToInt(sender->GetValueText(), 10)));
  }
  return 0;
}

// --- PatchMemListIn_B -----------------------------------------------------------

void ui_param_enum_in_B::Init(bool loaded) {
  CUG::Init(loaded);
  // The list is stored in the metadata of the attached variable, so an unattached m_list has no
  // place for it.
  if (!loaded || !m_list.IsAttached()) return;
  if (CPlug2* out = GetPlug(2)) m_list.GetVariable()->GetMetaData()->SetEnumList(out->GetEnumList());
}

void ui_param_enum_in_B::BindUiVariable(int32_t pinIndex, void* binder) {
  // m_list serves two pins; the cast chooses which of its base classes the pin is bound as.
  if (pinIndex == 1) tw::BindPinMember(binder, static_cast<generic_feature*>(&m_list));
  if (pinIndex == 2) tw::BindPinMember(binder, static_cast<generic_control*>(&m_list));
}

// --- PatchMemFloatIn ------------------------------------------------------------

void ui_param_float_in2::Init(bool loaded) {
  CUG::Init(loaded);
  // SetRange takes the upper limit first.
  m_value.SetRange(m_maximum.GetValue(), m_minimum.GetValue());
}

void ui_param_float_in2::BindUiVariable(int32_t pinIndex, void* binder) {
  switch (pinIndex) {
    case 1: tw::BindPinMember(binder, &m_value); break;
    case 2: tw::BindPinMember(binder, &m_position); break;
    case 3: tw::BindPinMember(binder, &m_minimum); break;
    case 4: tw::BindPinMember(binder, &m_maximum); break;
    default: break;
  }
}

// Keeps value and position in step. Moving the position or a limit recomputes the value with the
// position held: at position 0.25 in 0 to 10 the value is 2.5, and raising the maximum to 20 makes
// it 5. A new value recomputes the position instead.
void ui_param_float_in2::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  // The writes below may notify this handler again; a call that can't enter the scope returns
  // before it writes anything.
  tw::BusyScope busy(m_busy);
  if (!busy.Entered()) return;
  const float min = m_minimum.GetValue();
  const float max = m_maximum.GetValue();
  if (v == &m_position || v == &m_minimum || v == &m_maximum)
    m_value.SetValue(min + m_position.GetValue() * (max - min));
  if (v == &m_value) m_position.SetValue(BoundedPosition(m_value.GetValue(), min, max));
  // A changed limit replaces one end of the range and hands the other back as it was.
  if (v == &m_minimum) m_value.SetRange(m_value.GetUpper(), min);
  if (v == &m_maximum) m_value.SetRange(max, m_value.GetLower());
}

// --- PatchMemFloatOut -----------------------------------------------------------

void ui_param_float_out2::Init(bool loaded) {
  CUG::Init(loaded);
  m_value.SetRange(m_maximum.GetValue(), m_minimum.GetValue());
}

void ui_param_float_out2::BindUiVariable(int32_t pinIndex, void* binder) {
  switch (pinIndex) {
    case 1: tw::BindPinMember(binder, &m_value); break;
    case 4: tw::BindPinMember(binder, &m_position); break;
    case 5: tw::BindPinMember(binder, &m_minimum); break;
    case 6: tw::BindPinMember(binder, &m_maximum); break;
    default: break;
  }
}

// Works in one direction: value and limits set the position, and a changed position is not turned
// back into a value. A value of 5 in 0 to 10 gives 0.5, and 0.25 once the maximum is 20.
void ui_param_float_out2::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v == &m_value || v == &m_minimum || v == &m_maximum)
    m_position.SetValue(BoundedPosition(m_value.GetValue(), m_minimum.GetValue(), m_maximum.GetValue()));
}

// --- PatchMemFloatOutB ----------------------------------------------------------

void ui_param_float_out_b::Init(bool loaded) {
  CUG::Init(loaded);
  m_v.SetRange(10.0f, 0.0f);
}

void ui_param_float_out_b::BindUiVariable(int32_t pinIndex, void* binder) {
  if (pinIndex == 1) tw::BindPinMember(binder, &m_out);
  if (pinIndex == 4) tw::BindPinMember(binder, &m_v);
}

// Passes m_v on to m_out; a change of m_out is not passed back here.
void ui_param_float_out_b::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v == &m_v) m_out.SetBoundValue(m_v.GetValue());
}

namespace tw {
void RegisterPatchMemModules() {
  RegisterUiModule<ui_param_enum_in2>("PatchMemListIn2", RUNTIME_CLASS(ui_param_enum_in2));
  RegisterUiModule<ui_param_enum_in_B>("PatchMemListIn_B", RUNTIME_CLASS(ui_param_enum_in_B));
  RegisterUiModule<ui_param_float_in2>("PatchMemFloatIn", RUNTIME_CLASS(ui_param_float_in2));
  RegisterUiModule<ui_param_float_out2>("PatchMemFloatOut", RUNTIME_CLASS(ui_param_float_out2));
  RegisterUiModule<ui_param_float_out_b>("PatchMemFloatOutB", RUNTIME_CLASS(ui_param_float_out_b));
}
}  // namespace tw
