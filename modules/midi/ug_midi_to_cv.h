// ug_midi_to_cv: "Midi to CV", the usual note source of a polyphonic
// container. The master (voice 0) decodes MIDI and allocates voices; every
// voice's instance turns its note into Gate, Pitch (1 V per octave, note 69
// at 5 V), Velocity and Aftertouch, with pitch bend, portamento between
// legato notes, and a mono mode with note priority (Low, High, Last) and
// optional retrigger.
//
// A note on reaches a voice as two events at the same sample: the note on
// (gate, velocity, bend) and the glide start (from the master's running
// glide pitch to the new note's pitch). Gate drops to 0 for three samples
// at every note on (unless mono legato without retrigger) and rises after
// that, so envelopes always see a new edge.
//
// Real-time: everything but construction and Open runs on the audio thread
// without allocation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/modules/ug_notesource.h"
#include "engine/modules/smart_output.h"

class ug_midi_to_cv : public ug_notesource {
public:
  ug_midi_to_cv();
  void HandleEvent(ug_event* e) override;
  ug_base* Create() override { return new ug_midi_to_cv; }
  void Resume() override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void SubProcess(int start, int count) override;
  void OnHostCutSettle() override { TakeMasterGlide(); }
  void NoteOff(int channel, int note, int velocity) override;
  void NoteSteal(int channel, int note, int velocity) override;
  void NoteOn(int channel, int note, int velocity) override;
  void OnMidiData(uint32_t time, int32_t message) override;
  void OnAftertouch(float value) override;
  void OnPitchBend(float value) override;

  // Portamento time in seconds for a "Portamento Time" value (DSP units).
  static double PortamentoSeconds(float value);

private:
  void MasterNoteOn(uint32_t time, int channel, int note, int velocity);
  void MasterNoteOff(uint32_t time, int channel, int note, int velocity);
  void StartGlide(float start, float target);
  void UpdateGate();
  void RunKernel();
  float PortamentoInput() const;

  float gate_level = 0.0f;
  uint8_t keys_down[128] = {};
  uint8_t key_velocities[128] = {};
  int8_t history[16];
  int history_index = -1;
  int16_t bend_range = 12;
  int held_note = -1;
  smart_output gate_out{smart_output::CURVE_STEP, 4};
  smart_output velocity_out{smart_output::CURVE_CUBIC, 8};
  smart_output aftertouch_out{smart_output::CURVE_LINEAR, 4};
  // Moves the glide of the last note played by the samples of the call
  // that ended (once per call, as a whole even where the host cut it).
  void TakeMasterGlide();
  float* gate_ptr = nullptr;
  float* pitch_ptr = nullptr;
  float* velocity_ptr = nullptr;
  float* aftertouch_ptr = nullptr;
  float* portamento_ptr = nullptr;
  float glide_target = 0.0f, glide_step = 0.0f, glide_pitch = 0.0f;
  int glide_left = 0;
  float master_target = 0.0f, master_step = 0.0f, master_pitch = 0.0f;
  int32_t m_master_pending = 0;  // samples of a call the host cut, not yet added to master_pitch
  float bend_offset = 0.0f, bend_target = 0.0f, bend_step = 0.0f;
  int bend_left = 0;
};
