#include "engine/modules/ug_control.h"

#include "engine/midi/ControllerNames.h"
#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_container.h"

ug_control::ug_control() { SET_PROCESS_FUNC(&ug_base::ProcessSleep); }

ug_container* ug_control::PatchOwner() const {
  return patch_control_container ? patch_control_container : parent_container;
}

void ug_control::HandleNotification(int code, int value) {
  Wake();
  if (code == 1) {
    ApplyPatchValue(-1, true);
    SendToAutomation();
  } else if (code == 2) {
    ApplyPatchValue(-1, false);
  } else {
    ug_base::HandleNotification(code, value);
  }
}

void ug_control::HandleEvent(ug_event* e) {
  if (e->eventType == UET_PROG_CHANGE)
    OnProgramChange(-1, e->parm1 & 0xFFFF);
  else if (e->eventType == UET_MIDI_CONTROLLER)
    OnControllerValue(e->parm3AsFloat());
  else
    ug_base::HandleEvent(e);
}

void ug_control::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(
      InterfaceObject::Var(nullptr, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 0x103, "MIDI Channel"));
  list.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_MIDI, "MIDI In", "0", "", 0x100));
  list.push_back(InterfaceObject::Var(nullptr, DR_OUT, DT_MIDI, "MIDI Out", "", "", 0x100));
  list.push_back(InterfaceObject::Var(&m_controller, DR_PARAMETER, DT_LIST, "MIDI Controller ID", "-1",
                                      ControllerNameListText(), 0x1,
                                      "Sets which MIDI controller this sends/responds to"));
  list.push_back(InterfaceObject::Var(&m_ignore_program_change, DR_PARAMETER, DT_BOOL, "Ignore Program Change", "0", "",
                                      0,
                                      "Prevents this control responding to patch changes from 'Patch Select' module"));
  list.push_back(InterfaceObject::Var(&m_nrpn, DR_PARAMETER, DT_LIST, "MIDI NRPN", "0", "range 0,16255", 0,
                                      "Used with Controller 99 and 101 to provide user definable controllers"));
}

void ug_control::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  if (plugs.size() > 3 && c->destination == plugs[3]) RegisterWithContainer();
}

void ug_control::OnProgramChange(int /*channel*/, int program) {
  if (!m_ignore_program_change) ApplyPatchValue(program, false);
}

void ug_control::QueueControllerValue(uint32_t time, int controller, float value) {
  int32_t bits;
  static_assert(sizeof bits == sizeof value);
  __builtin_memcpy(&bits, &value, 4);
  AddEvent(MakeEvent(time, UET_MIDI_CONTROLLER, controller, 0, bits), true);
}

void ug_control::SendToAutomation() {
  if (ug_container* c = PatchOwner()) c->SendToAutomator(m_clock, GetControllerId(), GetNrpn(), GetNormalizedValue());
}

int ug_control::Open() {
  if (ug_container* c = PatchOwner()) c->ReserveControlSlot();
  return ug_base::Open();
}

void ug_control::RegisterWithContainer() {
  if (ug_container* c = PatchOwner()) c->MoveControl(this);
}
