// Patch-memory parameter modules: a value of the panel side kept per
// program in the container's patch memory, seen by the host as a
// parameter and (for most of them) passed to a DSP pin by a DSP twin.
//   "PatchMemListIn2"   ui_param_enum_in2     a list value; its entries are
//                                             those of the DSP list it drives
//   "PatchMemListIn_B"  ui_param_enum_in_B    "Value" and "List Out" are one
//                                             value (a relay)
//   "PatchMemFloatIn"   ui_param_float_in2    a float with a range and a
//                                             0..1 "Animation Position"
//   "PatchMemFloatOut"  ui_param_float_out2   a float from the DSP side shown
//                                             as a 0..1 position
//   "PatchMemFloatOutB" ui_param_float_out_b  "V" forwarded to "Value Out"
//
// The modules take their pins from the module type; the patch memory binds
// to the holder of the pin with patch flags, which is the module's own
// value member (handed over in BindUiVariable).
//
// A position is (value - min) / (max - min); an empty range (max = min)
// gives position 0 rather than a division by zero.
//
// Threads: GUI thread only.
#pragma once

#include "project/ui/CUG_ui.h"

class ui_param_enum_in2 : public CUG {
  DECLARE_SERIAL(ui_param_enum_in2)

public:
  explicit ui_param_enum_in2(Module_Info* type = nullptr) : CUG(type) { tw::BindPinMembers(*this); }
  ~ui_param_enum_in2() override { tw::ReleaseBoundPlugs(*this); }
  void Init(bool loaded) override;
  void BindUiVariable(int32_t pinIndex, void* binder) override;
  int32_t RoutePlugQuery(CPlug2* plug, CPlug2* sender, int32_t code) override;
  void OnFeatureChanged(generic_feature* v) override;

  ui_var_text m_name{this};
  ui_var_enum m_value{this};
};

class ui_param_enum_in_B : public CUG {
  DECLARE_SERIAL(ui_param_enum_in_B)

public:
  explicit ui_param_enum_in_B(Module_Info* type = nullptr) : CUG(type) { tw::BindPinMembers(*this); }
  ~ui_param_enum_in_B() override { tw::ReleaseBoundPlugs(*this); }
  void Init(bool loaded) override;
  void BindUiVariable(int32_t pinIndex, void* binder) override;

  control_relay<short, MetaData_enum> m_list;
};

class ui_param_float_in2 : public CUG {
  DECLARE_SERIAL(ui_param_float_in2)

public:
  explicit ui_param_float_in2(Module_Info* type = nullptr) : CUG(type) {
    m_maximum.SetValueQuiet(10.0f);
    tw::BindPinMembers(*this);
  }
  ~ui_param_float_in2() override { tw::ReleaseBoundPlugs(*this); }
  void Init(bool loaded) override;
  void BindUiVariable(int32_t pinIndex, void* binder) override;
  void OnFeatureChanged(generic_feature* v) override;

  ui_var_text m_name{this};
  ui_var_float m_value{this};
  ui_var_float m_position{this};
  ui_var_float m_minimum{this};
  ui_var_float m_maximum{this};

private:
  bool m_busy = false;
};

class ui_param_float_out2 : public CUG {
  DECLARE_SERIAL(ui_param_float_out2)

public:
  explicit ui_param_float_out2(Module_Info* type = nullptr) : CUG(type) {
    m_maximum.SetValueQuiet(10.0f);
    tw::BindPinMembers(*this);
  }
  ~ui_param_float_out2() override { tw::ReleaseBoundPlugs(*this); }
  void Init(bool loaded) override;
  void BindUiVariable(int32_t pinIndex, void* binder) override;
  void OnFeatureChanged(generic_feature* v) override;

  ui_var_text m_name{this};
  ui_var_float m_value{this};
  ui_var_float m_position{this};
  ui_var_float m_minimum{this};
  ui_var_float m_maximum{this};
};

class ui_param_float_out_b : public CUG {
  DECLARE_SERIAL(ui_param_float_out_b)

public:
  explicit ui_param_float_out_b(Module_Info* type = nullptr) : CUG(type) { tw::BindPinMembers(*this); }
  ~ui_param_float_out_b() override { tw::ReleaseBoundPlugs(*this); }
  void Init(bool loaded) override;
  void BindUiVariable(int32_t pinIndex, void* binder) override;
  void OnFeatureChanged(generic_feature* v) override;

  ui_var_text m_name{this};
  ui_ctl_float m_out{this};
  ui_var_float m_v{this};
};

// "Patch Mem - Text in": a text parameter; releasing a button wired to
// "File Dialog" opens a file dialog filtered by what the text feeds.
class ui_param_text_in : public CUG {
  DECLARE_SERIAL(ui_param_text_in)

public:
  explicit ui_param_text_in(Module_Info* type = nullptr) : CUG(type) { tw::BindPinMembers(*this); }
  ~ui_param_text_in() override { tw::ReleaseBoundPlugs(*this); }
  void Init(bool loaded) override;
  void BindUiVariable(int32_t pinIndex, void* binder) override;
  void OnFeatureChanged(generic_feature* v) override;

  ui_var_text m_value{this};
  ui_var_bool m_fileDialog{this};
  ui_var_text m_name{this};

private:
  void Browse();
  bool m_dialogWasDown = false;
};

namespace tw {
// The "Name" pin of a patch-memory module names the patch parameter of its
// value pin: on Init the pin shows the parameter's name, and text written
// into the pin renames the parameter (and so the host parameter). Nothing
// happens when the module has no patch memory.
void ShowPatchParameterName(CUG& module, CPlug2* valuePlug, ui_var_text& name);
void RenamePatchParameter(CUG& module, CPlug2* valuePlug, const CString& name);

// (value - lo) / (hi - lo), 0 for an empty range.
float RangePosition(float value, float lo, float hi);

// The patch-memory family's registration: the documents above, the level
// output parameter (LevelOutModule.h) and the DSP classes (PatchMemDsp.h),
// by class name and as their module types' factories. Called by
// RegisterModules; safe to call more than once.
void RegisterPatchMemModules();
}  // namespace tw
