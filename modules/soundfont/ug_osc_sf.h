// ug_osc_sf: "Soundfont Oscillator", a gate-triggered, pitch-controlled
// SoundFont voice with mono or stereo output.
//
// A rise of "Gate" above 0 V starts a note: "Pitch" (1 V per octave, 5 V =
// MIDI note 69) and "Velocity" (10 V = 127) pick the zone of channel 0 in
// the document twin's SoundFontData, and the sample plays at the rate that
// makes "Pitch" sound at its key. The note plays while the sample lasts
// (looped zones loop; "loop until release" zones stop looping once the gate
// falls) and ends with ST_STOP on both outputs.
//
// Kernels: silence, and mono or stereo, each with a fixed increment (pitch
// static) or an increment per sample (pitch running). While "Gate" runs a
// scanner splits every run at gate edges and calls the kernel in between.
// While silent with a static gate the module sleeps after one block.
//
// Real-time: everything but construction, Open and the destructor runs on
// the audio thread without heap calls.
#pragma once

#include <string>
#include <vector>

#include "engine/graph/ug_base.h"
#include "modules/soundfont/ug_soundfont_user.h"

class ug_osc_sf : public ug_base, public ug_soundfont_user {
public:
  typedef void (ug_osc_sf::*kernel_ptr)(int start, int count);

  ug_osc_sf();
  ~ug_osc_sf() override;
  void HandleNotification(int code, int value) override;
  ug_base* Create() override { return new ug_osc_sf; }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnProgramChange(int channel, int program) override;

  void StartNote(float pitch, float velocity);
  void StopNote(uint32_t time);
  uint32_t PitchToRate(float pitch) const;
  void ChooseProcessFunction();
  // The ROM-sample flag lives on the voice-0 original (the panel reads it).
  int32_t& RomFlag() { return static_cast<ug_osc_sf*>(GetOriginal())->m_rom_sample; }

  // Plug indices.
  enum { kFile, kBank, kPatch, kGate, kPitch, kVelocity, kLeft, kRight, kIgnorePc };

  float* m_left = nullptr;
  float* m_right = nullptr;
  float* m_gate = nullptr;
  float* m_pitch = nullptr;
  float* m_velocity = nullptr;
  bool m_gate_high = false;
  int16_t m_bank = 0;
  int16_t m_patch = 0;
  float m_pitch_base = 0.5f;
  bool m_playing = false;
  kernel_ptr m_inner = &ug_osc_sf::KernelSilence;
  int32_t m_rom_sample = 0;

private:
  void ClearRomFlag();
  void RestartIfPlaying();
  float InputAt(const float* in) const { return in ? in[GetBlockPosition()] : 0.0f; }

  void ProcessKernel(int start, int count) { (this->*m_inner)(start, count); }
  void GateScanner(int start, int count);
  void KernelSilence(int start, int count);
  template <bool Stereo, bool PitchPerSample>
  void KernelPlay(int start, int count);
};
