// CUG_ui: the base of modules that compute on the GUI thread only.
//
// Such a module has no DSP object. Its pins are GUI pins whose values live
// in value holders (variable.h): an input pin is a holder owned by the
// module (a variable_addin, which reports changes to OnFeatureChanged), an
// output pin is a control owned by the module (a control_addin) that a
// wire binds to the holder of the input at its far end (changes there
// reach OnFeatureValueChanged). A module computes inside those two calls
// and writes its results through its controls, so a change runs depth
// first through a whole chain of such modules within the call that
// started it; it ends where a value does not change, and a loop of wires
// is cut by the nesting bound of the notifications (tw::NotifyDepthScope).
// Modules whose two directions are not exact inverses of each other also
// keep a busy flag (tw::BusyScope) while they write, so the notifications
// their own writes cause are ignored.
//
// Feature-based modules (derived from CUG_ui) declare their pins as
// features: GetFeatureInfo(n) describes pin n, and a new module gets one
// feature pin per feature. Pin-table modules (derived from CUG directly)
// take their pins from the module type and hand their members to the pins
// in BindUiVariable (see BindPinMember).
//
// Nothing of this runs on the audio thread; nothing takes a lock.
#pragma once

#include "project/CUG.h"
#include "project/CPlugFeature.h"
#include "project/variable.h"

class CUG_ui : public CUG {
  DECLARE_SERIAL(CUG_ui)

public:
  explicit CUG_ui(Module_Info* type = nullptr) : CUG(type) {}
  // CUG's, then the automatic enum lists (loaded) or the feature pins (new).
  void Init(bool loaded) override;
  void RefreshFeaturePlugs() override;
};

// Value holders and controls of the five GUI value kinds.
using ui_var_bool = variable_addin<bool, MetaData_none>;
using ui_var_enum = variable_addin<short, MetaData_enum>;
using ui_var_int = variable_addin<int32_t, MetaData_none>;
using ui_var_float = variable_addin<float, MetaData_float>;
using ui_var_text = variable_addin<CString, MetaData_filename>;
using ui_ctl_bool = control_addin<bool, MetaData_none>;
using ui_ctl_enum = control_addin<short, MetaData_enum>;
using ui_ctl_int = control_addin<int32_t, MetaData_none>;
using ui_ctl_float = control_addin<float, MetaData_float>;
using ui_ctl_text = control_addin<CString, MetaData_filename>;

namespace tw {

// Sets a flag for its lifetime; Entered() is false when the flag was
// already set (the module is writing and ignores its own echoes).
class BusyScope {
public:
  explicit BusyScope(bool& flag) : m_flag(flag), m_entered(!flag) { m_flag = true; }
  ~BusyScope() {
    if (m_entered) m_flag = false;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  bool Entered() const { return m_entered; }

private:
  bool& m_flag;
  bool m_entered;
};

// A feature record for an input (a holder) or an output (a control).
void DescribeInput(feature_info& info, const char* name, int32_t datatype, generic_feature* holder,
                   const CString& list = CString(), int32_t flags = 0);
void DescribeOutput(feature_info& info, const char* name, int32_t datatype, generic_control* control,
                    int32_t flags = 0);

// Hands a member to the pin that BindUiVariable was called with: a holder
// to an input pin, a control to an output pin.
void BindPinMember(void* binder, generic_feature* holder);
void BindPinMember(void* binder, generic_control* control);

// Hands a pin-table module's members to the GUI pins its constructor made
// (those pins asked before the module was complete). Call at the end of the
// module's constructor.
void BindPinMembers(CUG& module);

// Deletes a module's pins while its members still live: pin-table modules
// call it first in their destructor, because a pin going away detaches the
// control it was handed.
void ReleaseBoundPlugs(CUG& module);

// A new GUI output pin beyond the features (a spare or an extra input),
// with its own holder or control reporting to the module. Not yet added.
CPlugFeature4* MakeGuiPlug(CUG& module, int32_t featureIndex, const CString& name, int32_t direction, int32_t datatype,
                           int32_t flags);

// A number as int32 / int16, limited to the type's range (NaN gives 0).
int32_t SaturatedInt(double x);
short SaturatedShort(int64_t x);

// The enum list of the holder a control is bound to ("" while unbound).
CString BoundEnumList(control_std<short, MetaData_enum>& control);

void RegisterGuiModuleClasses();

}  // namespace tw
