/*
 * Ties the panel-side patch-memory modules to their pins and patch parameters. BindUiVariable
 * hands a module's members to the pins by index. Init runs the base class first, then fetches the
 * parameter's name, a range or list entries. Later changes arrive in OnFeatureChanged, which
 * compares the changed member's address to decide what to recompute or rename. The float modules
 * derive positions through BoundedPosition, and the registration at the end connects each class to
 * its module type name.
 */
#include "modules/patchmem/PatchMemModules.h"

#include "base/Conversion.h"
#include "platform/classlib/CArchive.h"
#include "modules/controls/UiModules.h"
#include "modules/patchmem/LevelOutModule.h"
#include "modules/patchmem/PatchMemDsp.h"
#include "project/app/CTonewrightAppBase.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"
#include "project/app/doc/CTonewrightDocBase.h"

// As in MFC, the class name and schema number identify stored objects in an archive, so changing
// either affects the loading of existing projects.
IMPLEMENT_SERIAL(ui_param_enum_in2, CUG, 1)
IMPLEMENT_SERIAL(ui_param_enum_in_B, CUG, 1)
IMPLEMENT_SERIAL(ui_param_float_in2, CUG, 1)
IMPLEMENT_SERIAL(ui_param_float_out2, CUG, 1)
IMPLEMENT_SERIAL(ui_param_float_out_b, CUG, 1)
IMPLEMENT_SERIAL(ui_param_text_in, CUG, 1)

namespace tw {

namespace {
// Null when there is no plug, no patch manager or no parameter for the plug; both callers then do
// nothing.
PatchParameter_base* ParameterOf(CUG& module, CPlug2* valuePlug) {
  CPatchManager* pm = valuePlug ? module.GetPatchManager() : nullptr;
  return pm ? pm->FindParameterForPlug(valuePlug) : nullptr;
}
}  // namespace

// Writes with SetValueQuiet because a change to the name member is what makes OnFeatureChanged
// rename the parameter; showing a name must not count as an edit.
void ShowPatchParameterName(CUG& module, CPlug2* valuePlug, ui_var_text& name) {
  if (PatchParameter_base* p = ParameterOf(module, valuePlug)) name.SetValueQuiet(p->m_name.GetValue());
}

void RenamePatchParameter(CUG& module, CPlug2* valuePlug, const CString& name) {
  if (PatchParameter_base* p = ParameterOf(module, valuePlug)) p->m_name.SetValue(name);
}

// Not limited to 0..1, and works for a falling range: value 2 with lo 10 and hi 0 gives -8 / -10 =
// 0.8.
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
  // The limit sits at the numerically lower end. In 0..10, -5 gives -0.5 and becomes 0, while 15
  // stays 1.5. With min 10 and max 0, -3 gives 1.3 and becomes 1, while 12 stays -0.2. Equal ends
  // match neither branch and keep the 0 from RangePosition.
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
  tw::ShowPatchParameterName(*this, FindPlugByName("Value"), m_name);
  if (!loaded) return;
  // Plug 2 is the list output, the same plug whose queries RoutePlugQuery answers.
  if (CPlug2* out = GetPlug(2)) m_value.SetEnumList(out->GetEnumList());
}

void ui_param_enum_in2::BindUiVariable(int32_t pinIndex, void* binder) {
  if (pinIndex == 0) tw::BindPinMember(binder, &m_name);
  if (pinIndex == 1) tw::BindPinMember(binder, &m_value);
}

void ui_param_enum_in2::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v == &m_name) tw::RenamePatchParameter(*this, FindPlugByName("Value"), m_name.GetValue());
}

int32_t ui_param_enum_in2::RoutePlugQuery(CPlug2* plug, CPlug2* sender, int32_t code) {
  // The null test comes first so that a null plug cannot match a null result of GetPlug(2).
  if (!plug || plug != GetPlug(2)) return CUG::RoutePlugQuery(plug, sender, code);
  if (!sender) return 0;
  if (code == tw::PQ_AUTO_LIST) {
    // The entries are replaced before the value, so the value is set with the sender's list
    // already in place. The number goes through SaturatedShort because plain narrowing to 16 bits
    // would turn 40000 into -25536.
    m_value.SetEnumList(sender->GetEnumList());
    m_value.SetValue(tw::SaturatedShort(StringToInt(sender->GetValueText(), 10)));
  } else if (code == tw::PQ_TAKE_VALUE) {
    // Takes the number only; the list entries stay as they are.
    m_value.SetValue(tw::SaturatedShort(StringToInt(sender->GetValueText(), 10)));
  }
  // Other codes for plug 2 also end here and do not reach the base class.
  return 0;
}

// --- PatchMemListIn_B -----------------------------------------------------------

void ui_param_enum_in_B::Init(bool loaded) {
  CUG::Init(loaded);
  // The relay's variable is dereferenced below, so an unattached relay has to leave first.
  if (!loaded || !m_list.IsAttached()) return;
  if (CPlug2* out = GetPlug(2)) m_list.GetVariable()->GetMetaData()->SetEnumList(out->GetEnumList());
}

void ui_param_enum_in_B::BindUiVariable(int32_t pinIndex, void* binder) {
  // Both pins bind the same relay; the casts select its feature side for pin 1 and its control
  // side for pin 2.
  if (pinIndex == 1) tw::BindPinMember(binder, static_cast<generic_feature*>(&m_list));
  if (pinIndex == 2) tw::BindPinMember(binder, static_cast<generic_control*>(&m_list));
}

// --- PatchMemFloatIn ------------------------------------------------------------

void ui_param_float_in2::Init(bool loaded) {
  CUG::Init(loaded);
  tw::ShowPatchParameterName(*this, FindPlugByName("Value"), m_name);
  // SetRange takes the upper end first, then the lower.
  m_value.SetRange(m_maximum.GetValue(), m_minimum.GetValue());
}

void ui_param_float_in2::BindUiVariable(int32_t pinIndex, void* binder) {
  switch (pinIndex) {
    case 0: tw::BindPinMember(binder, &m_name); break;
    case 1: tw::BindPinMember(binder, &m_value); break;
    case 2: tw::BindPinMember(binder, &m_position); break;
    case 3: tw::BindPinMember(binder, &m_minimum); break;
    case 4: tw::BindPinMember(binder, &m_maximum); break;
    default: break;
  }
}

void ui_param_float_in2::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  // Renaming touches no number, so it is handled before the busy guard.
  if (v == &m_name) {
    tw::RenamePatchParameter(*this, FindPlugByName("Value"), m_name.GetValue());
    return;
  }
  // Value and position each set the other. The guard makes a nested notification return at once,
  // which ends the loop after one step.
  tw::BusyScope busy(m_busy);
  if (!busy.Entered()) return;
  const float min = m_minimum.GetValue();
  const float max = m_maximum.GetValue();
  // A moved range end keeps the position and moves the value: at position 0.5 with minimum 0,
  // raising the maximum from 10 to 20 takes the value from 5 to 10.
  if (v == &m_position || v == &m_minimum || v == &m_maximum)
    m_value.SetValue(min + m_position.GetValue() * (max - min));
  if (v == &m_value) m_position.SetValue(BoundedPosition(m_value.GetValue(), min, max));
  // Replaces one end of the range and passes the other back unchanged.
  if (v == &m_minimum) m_value.SetRange(m_value.GetUpper(), min);
  if (v == &m_maximum) m_value.SetRange(max, m_value.GetLower());
}

// --- PatchMemFloatOut -----------------------------------------------------------

void ui_param_float_out2::Init(bool loaded) {
  CUG::Init(loaded);
  // The value pin is found by index here; it is the pin bound to m_value below.
  tw::ShowPatchParameterName(*this, GetPlug(1), m_name);
  m_value.SetRange(m_maximum.GetValue(), m_minimum.GetValue());
}

void ui_param_float_out2::BindUiVariable(int32_t pinIndex, void* binder) {
  switch (pinIndex) {
    case 0: tw::BindPinMember(binder, &m_name); break;
    case 1: tw::BindPinMember(binder, &m_value); break;
    case 4: tw::BindPinMember(binder, &m_position); break;
    case 5: tw::BindPinMember(binder, &m_minimum); break;
    case 6: tw::BindPinMember(binder, &m_maximum); break;
    default: break;
  }
}

void ui_param_float_out2::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v == &m_name) tw::RenamePatchParameter(*this, GetPlug(1), m_name.GetValue());
  // One direction only: the position follows and never writes back, so no busy guard is needed. A
  // moved range end keeps the value here: 5 in 0..10 is 0.5, and in 0..20 it is 0.25.
  if (v == &m_value || v == &m_minimum || v == &m_maximum)
    m_position.SetValue(BoundedPosition(m_value.GetValue(), m_minimum.GetValue(), m_maximum.GetValue()));
}

// --- PatchMemFloatOutB ----------------------------------------------------------

void ui_param_float_out_b::Init(bool loaded) {
  CUG::Init(loaded);
  tw::ShowPatchParameterName(*this, GetPlug(4), m_name);
  // This module has no range pins, so the range is fixed at 0 to 10.
  m_v.SetRange(10.0f, 0.0f);
}

void ui_param_float_out_b::BindUiVariable(int32_t pinIndex, void* binder) {
  if (pinIndex == 0) tw::BindPinMember(binder, &m_name);
  if (pinIndex == 1) tw::BindPinMember(binder, &m_out);
  if (pinIndex == 4) tw::BindPinMember(binder, &m_v);
}

void ui_param_float_out_b::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v == &m_v) m_out.SetBoundValue(m_v.GetValue());
  if (v == &m_name) tw::RenamePatchParameter(*this, GetPlug(4), m_name.GetValue());
}

// --- Patch Mem - Text in --------------------------------------------------------

void ui_param_text_in::Init(bool loaded) {
  CUG::Init(loaded);
  tw::ShowPatchParameterName(*this, FindPlugByName("Value"), m_name);
}

void ui_param_text_in::BindUiVariable(int32_t pinIndex, void* binder) {
  if (pinIndex == 0) tw::BindPinMember(binder, &m_value);
  if (pinIndex == 2) tw::BindPinMember(binder, &m_fileDialog);
  if (pinIndex == 3) tw::BindPinMember(binder, &m_name);
}

void ui_param_text_in::OnFeatureChanged(generic_feature* v) {
  CUG::OnFeatureChanged(v);
  if (v == &m_name) tw::RenamePatchParameter(*this, FindPlugByName("Value"), m_name.GetValue());
  if (v != &m_fileDialog) return;
  const bool down = m_fileDialog.GetValue();
  // Acts on the change from down to up. The stored state starts as up, so a first notification of
  // false opens nothing.
  if (!down && m_dialogWasDown) Browse();
  m_dialogWasDown = down;
}

void ui_param_text_in::Browse() {
  CTonewrightDocBase* doc = GetDocument();
  CTonewrightAppBase* app = doc ? doc->GetApp() : nullptr;
  if (!app) return;
  CPlug2* out = FindPlugByName("Text Out");
  // The file extension comes from the plug that the text output feeds; without a connection an
  // empty one is passed.
  CPlug2* far = out ? out->GetConnectedPlug() : nullptr;
  CString name = m_value.GetValue();
  // The dialog starts from the current text, which is replaced only when BrowseForFile returns
  // true.
  if (app->BrowseForFile(true, far ? far->GetFileExtension() : CString(), name)) m_value.SetValue(name);
}

namespace tw {
void RegisterPatchMemModules() {
  RegisterUiModule<ui_param_enum_in2>("PatchMemListIn2", RUNTIME_CLASS(ui_param_enum_in2));
  RegisterUiModule<ui_param_enum_in_B>("PatchMemListIn_B", RUNTIME_CLASS(ui_param_enum_in_B));
  RegisterUiModule<ui_param_float_in2>("PatchMemFloatIn", RUNTIME_CLASS(ui_param_float_in2));
  RegisterUiModule<ui_param_float_out2>("PatchMemFloatOut", RUNTIME_CLASS(ui_param_float_out2));
  RegisterUiModule<ui_param_float_out_b>("PatchMemFloatOutB", RUNTIME_CLASS(ui_param_float_out_b));
  RegisterUiModule<ui_param_text_in>("Patch Mem - Text in", RUNTIME_CLASS(ui_param_text_in));
  RegisterLevelOutModule();
  RegisterPatchMemDsp();
}
}  // namespace tw
