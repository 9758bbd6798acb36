// ug_sample_player2: "Soundfont Player", a MIDI-driven polyphonic SoundFont
// instrument; ug_sample_player: "Sample Player obsolete", kept so that old
// projects load (it declares its plugs and plays nothing).
//
// The player is a note source: the container clones it into voices and
// routes each note to one copy. Bank selects and program changes (MIDI's
// and the "Bank" and "Patch" plugs') reach every copy as events at their
// sample, so each copy knows every channel's preset at each of its notes;
// a change acts on the notes that start after it and never on a note that
// sounds. A copy copies the zone of its note (preset, key, velocity) from
// the document twin's shared SoundFontData and plays it
// through the zone playback of ug_soundfont_user at the key's pitch plus
// the channel's pitch bend, and shapes it with a four-segment volume
// envelope taken from the zone (attack, decay, sustain, release; the
// zone's times in timecents, sustain in centibels of attenuation, applied
// as linear ramps). The note ends when the release (or a decay to a zero
// sustain) has finished or the sample has run out: the voice is free for
// new notes from the end of that engine block, and the outputs write zeros
// and send ST_STOP at the end of the next one (samples that depend on
// where the note ended, never on the host's cuts).
//
// Kernels: silence, mono and stereo (left from the partner sample); each
// run is cut at the envelope's next segment end. A silent copy sleeps after
// one block; note events wake it.
//
// Real-time: everything but construction, Open and the destructor runs on
// the audio thread without heap calls.
#pragma once

#include <string>
#include <vector>

#include "engine/modules/ug_notesource.h"
#include "modules/soundfont/ug_soundfont_user.h"

class ug_sample_player2 : public ug_notesource, public ug_soundfont_user {
public:
  static constexpr uint32_t kNever = 0xFFFFFFFFu;
  enum EnvState : int32_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3, kIdle = 4 };
  enum { kMidiIn, kLeftOut, kRightOut, kBank, kPatch };

  ug_sample_player2();
  ~ug_sample_player2() override;
  void HandleNotification(int code, int value) override;
  ug_base* Create() override { return new ug_sample_player2; }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnProgramChange(int channel, int program) override;

  void OnBankSelect(int channel, int bank) override;
  void NoteOff(int channel, int note, int velocity) override;
  void NoteSteal(int channel, int note, int velocity) override;
  void NoteOn(int channel, int note, int velocity) override;
  void OnMidiData(uint32_t time, int32_t message) override;
  void OnPitchBend(float value) override;
  void OnChannelChanged() override { RequestGuiRefresh(); }

  void EnvelopeStep();
  void EndNote();
  void ComputeIncrement();
  // Segment length in samples for an envelope parameter p (2^(t/1200)
  // seconds for a zone time t), at least 1.
  double SegmentSamples(float p) const;
  int32_t& RomFlag() { return static_cast<ug_sample_player2*>(GetOriginal())->m_rom_sample; }

  float* m_left = nullptr;
  float* m_right = nullptr;
  uint32_t m_segment_end = kNever;
  float m_level = 0.0f;
  float m_rate = 0.0f;
  float m_bend = 0.0f;
  float m_attack = 0.0f, m_decay = 0.0f, m_sustain = 0.0f, m_release = 0.0f;
  int32_t m_env_state = kIdle;
  int16_t m_bank = 0;
  int16_t m_patch = 0;
  int32_t m_rom_sample = 0;

private:
  void ClearRomFlag();
  void PresetChanged();
  void FinishOutputs();
  void StartSegment(float target, float parameter);

  void KernelSilence(int start, int count);
  void KernelFinish(int start, int count);
  template <bool Stereo>
  void KernelPlay(int start, int count);
  bool m_outputs_running = false;
  uint32_t m_finish_at = kNever;  // where the finishing outputs send ST_STOP
};

class ug_sample_player : public ug_notesource {
public:
  ug_base* Create() override { return new ug_sample_player; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
};
