// ug_midi_device: base of modules that take MIDI and act on each message at
// its sample time. It sleeps from open on; every UET_MIDI event wakes it and
// reaches OnMidiData. Audio thread.
#pragma once

#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_base.h"

class ug_midi_device : public ug_base {
public:
  ug_base* Create() override { return new ug_midi_device; }
  void HandleEvent(ug_event* e) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  virtual void OnMidiData(uint32_t /*time*/, int32_t /*message*/) {}

  midi_input m_midi_in;  // channel filter -1 at construction
};
