// The modules that bring MIDI into a project or turn it into control
// voltages:
//
// - ug_midi_in ("MIDI In"): sends the host's MIDI on "MIDI Data". The
//   plug-in object hands it every host message as it does the VST input
//   module (the module registers as a host MIDI tap while open); messages
//   wait in a queue kept in time order whatever order they come in, until
//   the piece that holds their time runs. The queue holds as many messages
//   as the plug-in's entry takes in one call (sized at Open, from the
//   master), so it takes every message the host's call brings; one that
//   still runs full gives up messages by rank (tw::TimedMidiQueue: moot
//   ones first, those that end sound last, never so that a note stays
//   sounding), counted, and nothing unread is overwritten. A call's
//   messages cost about n log n however they lie against those waiting.
//   Active sensing (0xFE) is dropped; a message stamped before the current
//   piece goes out at the piece start.
// - ug_midi_filter ("MIDI Filter"): passes channel messages whose channel,
//   note and (for note on) velocity lie within its bounds, and every system
//   message.
// - ug_midi_controllers ("Controllers"): four selectable controllers (14
//   bits: MSB and, for controllers below 32, the LSB at number + 32),
//   channel pressure and pitch bend as outputs ramping linearly over 1/60 s.
//   What MIDI gave it (controller values, output values) is kept by its
//   document object, so a rebuilt engine starts where the last one stood.
//
// Real-time: everything but construction, Open and Close runs on the audio
// thread without allocation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/midi/TimedMidiQueue.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/modules/ug_midi_device.h"
#include "engine/modules/smart_output.h"
#include "engine/graph/ug_base.h"

class ug_midi_in : public ug_base, public tw::IHostMidiTap {
public:
  ug_midi_in();
  ~ug_midi_in() override;
  ug_base* Create() override { return new ug_midi_in; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Close() override;

  // Queues a message in time order (a queue past its capacity gives up
  // messages by rank and counts them). Audio thread.
  void QueueMessage(const MidiEvent& e);
  void OnHostMidi(uint32_t time, int32_t message) override { QueueMessage(MidiEvent{int32_t(time), 0, message}); }
  size_t DroppedMessages() const { return m_queue.Lost(); }
  size_t Capacity() const { return m_queue.Capacity(); }

private:
  void SendDue(int start, int count);
  void Withdraw();

  midi_output midi_out;
  tw::TimedMidiQueue m_queue;
  TwAudioMaster* m_tap_master = nullptr;
};

class ug_midi_filter : public ug_midi_device {
public:
  ug_base* Create() override { return new ug_midi_filter; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void OnMidiData(uint32_t time, int32_t message) override;

  midi_output midi_out;
  int16_t channel_hi = 16, channel_lo = 1;
  int16_t velocity_hi = 127, velocity_lo = 0;
  int16_t note_hi = 127, note_lo = 0;
};

class ug_midi_controllers : public ug_midi_device {
public:
  ug_base* Create() override { return new ug_midi_controllers; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Resume() override;
  void OnMidiData(uint32_t time, int32_t message) override;

  // What MIDI gave the module: the four controllers' 14-bit values and
  // the six outputs' values (aftertouch, bender, controllers). Its
  // document object keeps it from one engine to the next
  // (IDspDocument::KeptState), so a rebuilt engine goes on from there.
  struct State {
    int values[4];
    float outputs[6];
  };
  int16_t selectors[4] = {1, 2, 3, 4};
  State* m_state = &m_ownState;

private:
  State m_ownState{};
  void SetOutput(uint32_t time, int index, float value);
  void ProcessOutputs(int start, int count);

  float* out_ptrs[6] = {};
  std::array<smart_output, 6> outputs;
};
