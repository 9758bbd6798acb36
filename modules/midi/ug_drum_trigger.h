// ug_drum_trigger: "Drum Trigger", a note source that turns General MIDI
// percussion notes into a trigger and a velocity output per drum: eleven
// fixed drums and four whose note numbers the user sets. Instead of cloning
// itself into voices, it gives every drum whose outputs feed something a
// voice of its own (AssignOutputVoices), so each drum sounds and is
// suspended independently. The hi-hat answers three notes (closed, pedal,
// open) and sets "Hi Hat Decay" from the matching input.
//
// Every hit drops the drum's trigger to 0 for three samples and raises it
// to 10 V; the release comes no sooner than 20 ms after the latest hit.
//
// Real-time: everything but construction, Open and the voice assignment
// runs on the audio thread without allocation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/modules/ug_notesource.h"
#include "engine/modules/smart_output.h"

class ug_drum_trigger : public ug_notesource {
public:
  static constexpr int kDrums = 15;

  ug_drum_trigger();
  void HandleEvent(ug_event* e) override;
  ug_base* Create() override { return new ug_drum_trigger; }
  void Resume() override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  bool WantsVoiceClones() override { return false; }
  void SubProcess(int start, int count) override;
  void NoteOff(int channel, int note, int velocity) override;
  void NoteOn(int channel, int note, int velocity) override;
  void OnMidiData(uint32_t time, int32_t message) override;
  void AssignOutputVoices() override;

  // The drum note a MIDI note plays (0..3 for the user drums), -1 for none.
  int16_t CanonicalNote(int note) const;
  // The drum a MIDI note plays, -1 for none.
  int DrumOf(int note) const;
  int VoiceOfDrum(int drum) const { return m_drums[drum].voice; }
  float HiHatDecay() const { return hihat_decay; }

private:
  struct Drum {
    int note = -1;
    int voice = -1;
    UPlug* trigger = nullptr;
    float* trigger_ptr = nullptr;
    float* velocity_ptr = nullptr;
    smart_output velocity{smart_output::CURVE_LINEAR, 4};
    float level = 0.0f;
    uint32_t last_on = 0;
    int hold = 0;
  };
  void SetTriggerLevel(int drum, int level);

  int min_pulse = 882;
  int16_t user_notes[4] = {62, 64, 70, 37};
  float hihat_decay = 0.0f;
  int hihat_hold = 0;
  float* hihat_ptr = nullptr;
  float* open_hh_ptr = nullptr;
  float* pedal_hh_ptr = nullptr;
  float* close_hh_ptr = nullptr;
  Drum m_drums[kDrums];
  int note_table[58];
};
