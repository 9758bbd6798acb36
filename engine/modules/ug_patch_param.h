// Hidden helpers a container creates on demand for its patch memory:
// ug_patch_param_setter carries the constant outputs that feed patch-
// parameter inputs without a source; ug_patch_param_watcher has one input
// (UPlug_param_out) per watched module output and reports each change to
// the GUI copy of its parameter. Both never suspend and sleep until an
// event arrives. Audio thread (creation on the build thread).
#pragma once

#include "engine/graph/DocumentLink.h"
#include "engine/graph/ug_base.h"

class ug_patch_param_setter : public ug_base {
public:
  ug_patch_param_setter();
  ug_base* Create() override { return new ug_patch_param_setter; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
};

class UPlug_param_out : public UPlug {
public:
  UPlug_param_out(ug_base* owner, tw::IDspPatchParameter* p) : UPlug(owner, DR_IN, p->GetDataType()), m_parameter(p) {}
  tw::IDspPatchParameter* m_parameter;
};

class ug_patch_param_watcher : public ug_base {
public:
  ug_patch_param_watcher();
  ug_base* Create() override { return new ug_patch_param_watcher; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  // Watches a module output bound to the parameter. Build thread.
  UPlug* AddParameterOutput(tw::IDspPatchParameter* p, UPlug* moduleOutput);
};
