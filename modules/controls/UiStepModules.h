// Modules of the GUI thread that act when a button is released (a bool
// becoming false; becoming true does nothing):
//   "Increment" (ui_incrementor) and "Increment2" (ui_incrementor2) step a
//   list value to the next or previous entry of its list, optionally
//   wrapping; the first is driven through outputs bound to the buttons'
//   values, the second through inputs the buttons drive;
//   "Spring" (ui_spring) sets a value back to a rest value;
//   "System Command2" (ui_system_command) opens a file with the desktop's
//   chosen application.
//
// The system command starts "xdg-open PATH" with posix_spawnp and an
// argument vector (no shell sees the path) for the commands "" and "open";
// the other commands of its list ("edit", "explore", "find", "print",
// "properties") have no portable desktop equivalent and are refused with a
// message. Starting a program forks the process, which is acceptable on
// the GUI thread but never done on the audio thread.
//
// Threads: GUI thread only.
#pragma once

#include "project/ui/CUG_ui.h"

class ui_incrementor : public CUG_ui {
  DECLARE_SERIAL(ui_incrementor)

public:
  explicit ui_incrementor(Module_Info* type = nullptr) : CUG_ui(type) {}
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureValueChanged(generic_control* c) override;

  ui_ctl_enum m_value{this};
  ui_ctl_bool m_increment{this};
  ui_ctl_bool m_decrement{this};
  var_bool m_wrap;
};

class ui_incrementor2 : public CUG_ui {
  DECLARE_SERIAL(ui_incrementor2)

public:
  explicit ui_incrementor2(Module_Info* type = nullptr) : CUG_ui(type) {}
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* v) override;

  ui_ctl_enum m_value{this};
  ui_var_bool m_increment{this};
  ui_var_bool m_decrement{this};
  var_bool m_wrap;
};

class ui_spring : public CUG_ui {
  DECLARE_SERIAL(ui_spring)

public:
  explicit ui_spring(Module_Info* type = nullptr) : CUG_ui(type) {}
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureValueChanged(generic_control* c) override;

  ui_ctl_float m_value{this};
  ui_ctl_bool m_mouseDown{this};
  var_float m_reset;
};

class ui_system_command : public CUG_ui {
  DECLARE_SERIAL(ui_system_command)

public:
  explicit ui_system_command(Module_Info* type = nullptr);
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* v) override;

  ui_var_bool m_trigger{this};
  ui_var_enum m_command{this};
  ui_var_text m_filename{this};

private:
  void Run();
};

namespace tw {
// The value the stepping modules set: the next entry (increment) or the
// previous one (decrement) of the list after cur, wrapping at the ends when
// wrap is set. An empty list gives false.
bool StepEnumValue(const CString& list, int32_t cur, bool increment, bool wrap, int32_t& result);

void RegisterUiStepModules();
}  // namespace tw
