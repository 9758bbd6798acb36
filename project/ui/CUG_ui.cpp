/*
 * Creates the pins of GUI-thread modules and connects them to the holders and controls that carry
 * their values. A new CUG_ui gets its feature pins in Init, while a loaded one updates its
 * automatic enum lists instead. Pin-table modules call BindPinMembers once their members exist and
 * ReleaseBoundPlugs before those members go.
 */
#include "project/ui/CUG_ui.h"

#include <cmath>
#include <cstdint>

#include "platform/classlib/CArchive.h"

IMPLEMENT_SERIAL(CUG_ui, CUG, 1)

void CUG_ui::Init(bool loaded) {
  CUG::Init(loaded);
  if (loaded) {
    UpdateAutoEnumLists();
  } else {
    CreateFeaturePlugs();
  }
}

void CUG_ui::RefreshFeaturePlugs() {
  CUG::RefreshFeaturePlugs();
  UpdateFeaturePlugs();
}

namespace tw {

void DescribeInput(feature_info& info, const char* name, int32_t datatype, generic_feature* holder, const CString& list,
                   int32_t flags) {
  info.name = name;
  info.datatype = datatype;
  info.enumList = list;
  info.control = nullptr;
  info.value = holder;
  info.unused = 0;
  info.flags = flags;
}

void DescribeOutput(feature_info& info, const char* name, int32_t datatype, generic_control* control, int32_t flags) {
  info.SetControl(name, datatype, CString(), control, flags);
}

void BindPinMember(void* binder, generic_feature* holder) {
  // The binder must have been a CPlug2* when it became void*, since this cast cannot adjust or
  // check the type.
  if (auto* plug = static_cast<CPlug2*>(binder)) plug->SetValueObject(holder);
}

void BindPinMember(void* binder, generic_control* control) {
  if (auto* plug = static_cast<CPlug2*>(binder)) plug->SetControl(control);
}

void BindPinMembers(CUG& module) {
  for (CPlug2* p : module.GetPlugs()) {
    if (auto* gui = dynamic_cast<CPlugFeature4*>(p)) gui->RebindValueObjects();
  }
}

// Takes pin 0 until none is left, so RemovePlug must shrink the list each time. The qualified call
// skips overrides in derived classes.
void ReleaseBoundPlugs(CUG& module) {
  while (module.GetPlugCount() > 0) module.CUG::RemovePlug(module.GetPlug(0));
}

CPlugFeature4* MakeGuiPlug(CUG& module, int32_t featureIndex, const CString& name, int32_t direction, int32_t datatype,
                           int32_t flags) {
  auto* p = new CPlugFeature4(featureIndex, -1, "0", name, direction, datatype, CString());
  p->SetOwnFlags(flags);
  p->SetOwner(&module);
  // Follows SetOwner so that the module is known when the holder or control is made.
  p->CreateValueObjects();
  return p;
}

// NaN is tested first because it would pass both comparisons and reach an undefined cast. 3e9
// gives 2147483647, and -2.7 truncates to -2.
int32_t SaturatedInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

short SaturatedShort(int64_t x) {
  if (x > INT16_MAX) return INT16_MAX;
  if (x < INT16_MIN) return INT16_MIN;
  return static_cast<short>(x);
}

CString BoundEnumList(control_std<short, MetaData_enum>& control) {
  return control.GetVariable()->GetMetaData()->GetEnumList();
}

void RegisterGuiModuleClasses() { CRuntimeClass::RegisterClass(RUNTIME_CLASS(CUG_ui)); }

}  // namespace tw
