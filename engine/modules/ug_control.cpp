#include "engine/modules/ug_control.h"

#include "engine/midi/ControllerNames.h"
#include "engine/midi/MidiEvent.h"
#include "engine/graph/WriteTimeline.h"
#include "engine/graph/ug_container.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/master/lock_free_fifo.h"
#include "platform/classlib/Text.h"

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
    FollowProgram(e->parm1 & 0xFFFF, static_cast<uint64_t>(e->parm2));
  else if (e->eventType == UET_MIDI_CONTROLLER) {
    // The message's place in the timeline is its sample, where the
    // automator decoded it: a write made after that (a host value set
    // before the message acts, held to a later sample) wins over it.
    const auto ticket = static_cast<uint64_t>(e->parm2);
    if (ticket == 0 || ticket > NewestTicket(m_slot))
      OnControllerValue(e->parm3AsFloat(), ticket);
    else
      ApplyPatchValue(-1, true);  // the newer write plays
  } else
    ug_base::HandleEvent(e);
}

void ug_control::FollowProgram(int program, uint64_t ticket) {
  if (m_ignore_program_change) return;
  if (ticket != 0) {
    if (ticket <= m_slotTicket) return;  // a newer change is in force already
    m_slotTicket = ticket;
  }
  ApplyPatchValue(program, false);
}

void ug_control::SetValueFromHost(float x, uint64_t ticket, int32_t slot) {
  tw::IControlValues* values = ControlValues();
  if (!values || ticket == 0) {
    OnControllerValue(x, ticket);
    return;
  }
  const int target = values->ResolveSlot(slot);
  if (target != m_slot) {
    KeepForSlot(target, x, ticket);  // set for a program it does not play
    return;
  }
  // A newer write is there (the document's, made while this value waited):
  // that one plays. The same write (the document copied it in first)
  // plays as given.
  if (ticket < NewestTicket(m_slot)) {
    ApplyPatchValue(-1, true);
    return;
  }
  OnControllerValue(x, ticket);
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
  if (plugs.size() > kPlugControllerId && c->destination == plugs[kPlugControllerId]) RegisterWithContainer();
}

void ug_control::QueueControllerValue(uint32_t time, int controller, float value) {
  int32_t bits;
  static_assert(sizeof bits == sizeof value);
  __builtin_memcpy(&bits, &value, 4);
  // The ticket: the message's place in the timeline, taken as it is
  // decoded at its sample.
  AddEvent(MakeEvent(time, UET_MIDI_CONTROLLER, controller, static_cast<intptr_t>(tw::TakeTicket()), bits), true);
}

void ug_control::SendToAutomation() {
  if (ug_container* c = PatchOwner()) c->SendToAutomator(m_clock, GetControllerId(), GetNrpn(), GetNormalizedValue());
}

int ug_control::Open() {
  if (ug_container* c = PatchOwner()) c->ReserveControlSlot();
  const int r = ug_base::Open();
  // The controller's messages of the first sample are handed out by the
  // automator, which runs before the control's first run.
  RegisterWithContainer();
  return r;
}

void ug_control::RegisterWithContainer() {
  if (ug_container* c = PatchOwner()) c->MoveControl(this);
}

void ug_control::OnValueGiven(UPlug* plug, const std::string& text) {
  // A new controller number or NRPN/RPN number reaches the control's
  // variable when it takes the plug's state change, in its own run, after
  // the automator has handed out the messages of that piece (and matched
  // data entries against the old number); the message sets it and files
  // the control before the walk instead.
  if (!m_audio_master || !m_handle) return;
  int32_t which;
  if (plugs.size() > kPlugControllerId && plug == plugs[kPlugControllerId])
    which = kPlugControllerId;
  else if (plugs.size() > kPlugNrpn && plug == plugs[kPlugNrpn])
    which = kPlugNrpn;
  else
    return;
  my_msg_que_output_stream out(m_audio_master->GetUiQueue(), m_handle, kMsgFileUnder);
  out.WriteInt32(which);
  out.WriteInt32(static_cast<int16_t>(platform::TextToInt32(text)));
  out.Send();
}

void ug_control::OnUiMessage(int32_t id, my_input_stream& strm) {
  if (id != kMsgFileUnder) {
    ug_base::OnUiMessage(id, strm);
    return;
  }
  if (strm.Remaining() < 8) return;  // cut short: changes nothing
  const int32_t which = strm.ReadInt32();
  const auto value = static_cast<int16_t>(strm.ReadInt32());
  // The plug's state change brings the same value in the control's run.
  if (which == kPlugControllerId)
    m_controller = value;
  else if (which == kPlugNrpn)
    m_nrpn = value;
  else
    return;
  RegisterWithContainer();
}
