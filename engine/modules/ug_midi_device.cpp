/*
 * Hands UET_MIDI events to OnMidiData with their time stamp and leaves other events to ug_base.
 */
#include "engine/modules/ug_midi_device.h"

#include "engine/midi/ControllerNames.h"

void ug_midi_device::HandleEvent(ug_event* e) {
  if (e->eventType == UET_MIDI)
    OnMidiData(e->timeStamp, e->parm1);
  else
    ug_base::HandleEvent(e);
}

void ug_midi_device::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(
      InterfaceObject::Var(&m_midi_in.channel, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 3, "MIDI Channel"));
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "MIDI In", "0"));
}

int ug_midi_device::Open() {
  // A subclass that processes audio has to set its own function after calling this Open.
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  return ug_base::Open();
}
