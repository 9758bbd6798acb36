// Value converter modules of the GUI thread: "Image to Frame"
// (ui_bitmap_frame), "UiAnimationScaleDb" (ui_animation_scaler_db),
// "UiFloatScaler" (ui_float_scaler), "Float To Bool" (ui_float_to_bool),
// "Text To Float" (ui_text_to_float) and "Int to List" (ui_int_to_list).
//
// Each converts one value into another between panel widgets and other
// GUI-side modules; most work both ways, so a widget on either side drives
// the other. Those whose two directions are not exact inverses keep a busy
// flag while they write and ignore the echoes of their own writes (without
// it a scaler wired both ways to one widget would feed x -> 3x + 0.1 back
// into itself until the stack ran out).
//
// The feature-based ones (CUG_ui) declare their pins as features in the
// order given in GetFeatureInfo; the two pin-table ones take their pins
// from the module type and hand their members to them (BindUiVariable).
//
// Threads: GUI thread only.
#pragma once

#include "project/ui/CUG_ui.h"

class ui_bitmap_frame : public CUG_ui {
  DECLARE_SERIAL(ui_bitmap_frame)

public:
  explicit ui_bitmap_frame(Module_Info* type = nullptr) : CUG_ui(type) {}
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* v) override;
  void OnFeatureValueChanged(generic_control* c) override;

  ui_var_float m_position{this};
  ui_var_int m_frameCount{this};
  ui_ctl_int m_frame{this};

private:
  bool m_busy = false;
};

class ui_animation_scaler_db : public CUG {
  DECLARE_SERIAL(ui_animation_scaler_db)

public:
  explicit ui_animation_scaler_db(Module_Info* type = nullptr) : CUG(type) { tw::BindPinMembers(*this); }
  ~ui_animation_scaler_db() override { tw::ReleaseBoundPlugs(*this); }
  void BindUiVariable(int32_t pinIndex, void* binder) override;
  void OnFeatureValueChanged(generic_control* c) override;
  // The meter position (0..1) of a level in dB.
  static float DbToPosition(float db);

  ui_var_float m_position{this};
  ui_ctl_float m_db{this};
};

class ui_float_scaler : public CUG {
  DECLARE_SERIAL(ui_float_scaler)

public:
  explicit ui_float_scaler(Module_Info* type = nullptr) : CUG(type) { tw::BindPinMembers(*this); }
  ~ui_float_scaler() override { tw::ReleaseBoundPlugs(*this); }
  // A new scaler multiplies by 0.1.
  void Init(bool loaded) override;
  void BindUiVariable(int32_t pinIndex, void* binder) override;
  void OnFeatureChanged(generic_feature* v) override;
  void OnFeatureValueChanged(generic_control* c) override;

  ui_var_float m_in{this};
  ui_var_float m_multiply{this};
  ui_var_float m_add{this};
  ui_ctl_float m_out{this};

private:
  bool m_busy = false;
};

class ui_float_to_bool : public CUG_ui {
  DECLARE_SERIAL(ui_float_to_bool)

public:
  explicit ui_float_to_bool(Module_Info* type = nullptr) : CUG_ui(type) {}
  void Init(bool loaded) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* v) override;
  void OnFeatureValueChanged(generic_control* c) override;

  ui_var_float m_in{this};
  ui_ctl_bool m_out{this};

private:
  bool m_busy = false;
};

class ui_text_to_float : public CUG_ui {
  DECLARE_SERIAL(ui_text_to_float)

public:
  explicit ui_text_to_float(Module_Info* type = nullptr);
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* v) override;
  void OnFeatureValueChanged(generic_control* c) override;

  ui_ctl_float m_value{this};
  ui_var_text m_text{this};
  ui_var_enum m_decimals{this};

private:
  void ShowValue();
  bool m_busy = false;
};

class ui_int_to_list : public CUG_ui {
  DECLARE_SERIAL(ui_int_to_list)

public:
  explicit ui_int_to_list(Module_Info* type = nullptr) : CUG_ui(type) {}
  void Init(bool loaded) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* v) override;
  void OnFeatureValueChanged(generic_control* c) override;

  ui_var_int m_in{this};
  ui_ctl_enum m_out{this};

private:
  void Apply();
};

namespace tw {
void RegisterUiConverterModules();
}  // namespace tw
