// Four small modules that make, merge or show MIDI:
//
// - ug_cv_midi ("Trigger to MIDI"): a note on when "Gate" rises above 0 V
//   (pitch from "Pitch", 1 V per octave or 1 V per kHz; velocity from
//   "Velocity"), a note off for the same note when it falls, each at the
//   exact crossing sample.
// - ug_adder_midi ("MIDI Adder2"): merges every MIDI line into its "In"
//   onto "Out"; the engine inserts it where MIDI lines meet one input.
// - ug_midi_keyboard ("KeyBoard"): note on / off from its panel keyboard,
//   which posts notifications 3 (key down) and 4 (key up) with the note;
//   the messages wait in a fixed ring until the module's next piece.
// - ug_midi_monitor ("MIDI Monitor"): prints each message it receives as a
//   line of text on its console (IConsoleDocument of its document twin).
//
// Real-time: everything but construction and Open runs on the audio thread
// without allocation or lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/modules/ug_midi_device.h"
#include "engine/graph/ug_base.h"

namespace tw {
class ConsoleLineRing;
}

class ug_cv_midi : public ug_base {
public:
  ug_cv_midi();
  ug_base* Create() override { return new ug_cv_midi; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  // The note for a "Pitch" value (DSP units) on either scale.
  static int NoteOf(float pitch, bool voltPerKHz);

private:
  void ScanGate(int start, int count);
  void EvaluateGate();

  float* gate_ptr = nullptr;
  float* pitch_ptr = nullptr;
  float* velocity_ptr = nullptr;
  midi_output midi_out;
  bool gate_state = false;
  int16_t channel = 0;
  int last_note = 0;
  int16_t freq_scale = 0;
};

class ug_adder_midi : public ug_midi_device {
public:
  ug_base* Create() override { return new ug_adder_midi; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void OnMidiData(uint32_t time, int32_t message) override;

  midi_output out;
};

class ug_midi_keyboard : public ug_base {
public:
  static constexpr int kPending = 64;

  ug_midi_keyboard();
  ug_base* Create() override { return new ug_midi_keyboard; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void HandleNotification(int code, int value) override;
  int DroppedKeys() const { return m_dropped; }

private:
  void Queue(int32_t message);
  void SendPending(int start, int count);

  std::array<int32_t, kPending> m_pending{};
  int m_pending_read = 0;
  int m_pending_count = 0;
  int m_dropped = 0;
  midi_output midi_out;
  int16_t channel = 0;
};

class ug_midi_monitor : public ug_base {
public:
  ug_midi_monitor();
  ug_base* Create() override { return new ug_midi_monitor; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void HandleEvent(ug_event* e) override;

  // The line shown for a message, newline included.
  static void FormatMessage(int32_t message, char* out, size_t size);

private:
  void Print(const char* line);

  midi_input midi_in;
  tw::ConsoleLineRing* m_console = nullptr;
};
