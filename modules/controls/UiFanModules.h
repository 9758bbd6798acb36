// Bool and list fan modules of the GUI thread: "Bool Splitter"
// (ui_bool_splitter: one bool to any number of bool outputs), "List To
// Bools" (ui_enum_to_bools: a list value to one bool output per entry, like
// a row of radio buttons) and "Bools to List" (ui_bools_to_enum: one bool
// input per entry of the list it drives, named after the entries).
//
// Plug 0 is always the module's one feature; the further plugs are GUI
// plugs the modules make themselves, each with its own holder or control
// reporting to the module. The first two start with one spare output that
// duplicates itself when wired and takes the name of what it drives; the
// third rebuilds its inputs from the entries of the list behind "Value".
//
// Threads: GUI thread only.
#pragma once

#include "project/ui/CUG_ui.h"

class ui_bool_splitter : public CUG_ui {
  DECLARE_SERIAL(ui_bool_splitter)

public:
  explicit ui_bool_splitter(Module_Info* type = nullptr) : CUG_ui(type) {}
  void Init(bool loaded) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* v) override;
  void OnFeatureValueChanged(generic_control* c) override;

  ui_var_bool m_in{this};
};

class ui_enum_to_bools : public CUG_ui {
  DECLARE_SERIAL(ui_enum_to_bools)

public:
  explicit ui_enum_to_bools(Module_Info* type = nullptr) : CUG_ui(type) {}
  void Init(bool loaded) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* v) override;
  void OnFeatureValueChanged(generic_control* c) override;
  void RemovePlug(CPlug2* plug) override;

  ui_var_enum m_list{this};

private:
  void Apply();
  control_std<bool, MetaData_none>* m_lastOn = nullptr;
};

class ui_bools_to_enum : public CUG_ui {
  DECLARE_SERIAL(ui_bools_to_enum)

public:
  explicit ui_bools_to_enum(Module_Info* type = nullptr) : CUG_ui(type) {}
  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* v) override;
  void OnFeatureValueChanged(generic_control* c) override;

  ui_ctl_enum m_value{this};

private:
  void Rebuild();
  bool m_loading = false;
};

namespace tw {
void RegisterUiFanModules();
}  // namespace tw
