/*
 * Builds the two helper modules of a container's patch memory and passes watched output values to
 * the GUI. AddParameterOutput ties a module output to a parameter through a new input plug, and
 * OnPlugStateChange then reports from that plug.
 */
#include "engine/modules/ug_patch_param.h"

#include "engine/midi/MidiEvent.h"

ug_patch_param_setter::ug_patch_param_setter() {
  m_flags |= UGF_PATCH_PARAM_SETTER | UGF_NEVER_SUSPEND;
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

void ug_patch_param_setter::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_MIDI, "MIDI In", "0", "", 0x100));
  list.push_back(InterfaceObject::Var(nullptr, DR_OUT, DT_MIDI, "MIDI Out", "", "", 0x100));
}

ug_patch_param_watcher::ug_patch_param_watcher() {
  m_flags |= UGF_PATCH_PARAM_WATCHER | UGF_NEVER_SUSPEND;
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

void ug_patch_param_watcher::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_MIDI, "MIDI In", "0", "", 0x100));
  list.push_back(InterfaceObject::Var(nullptr, DR_OUT, DT_MIDI, "MIDI Out", "", "", 0x100));
}

UPlug* ug_patch_param_watcher::AddParameterOutput(tw::IDspPatchParameter* p, UPlug* moduleOutput) {
  auto* plug = new UPlug_param_out(this, p);
  plug->CreateVariable();
  AddPlug(plug);
  ConnectPlugs(moduleOutput, plug);
  return plug;
}

void ug_patch_param_watcher::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  // The cast skips the MIDI pins, which have no parameter. The value sent is read from the plug;
  // the parameter's own stored value is not touched.
  if (auto* p = dynamic_cast<UPlug_param_out*>(c->destination)) p->m_parameter->SendValueToUiFrom(p);
}
