// The genetic programmer's measuring modules.
//
// "GenProg" (ug_genprog) measures the sound of two synthesisers as
// spectrograms of 100 frames by 256 log-spaced bands: the "GenProg
// Trigger" module (ug_genprog_trigger) of the same container plays a test
// note into the synth on "Original", the module records that synth's
// spectrogram, copies it to the second buffer and then measures the synth
// on "Clone" the same way. In mode Compare the engine then stops; in mode
// Program the module halts until its twin re-arms it (notification 3),
// which lets the clone ring out for 100 silent samples and measures it
// again. The spectrograms live in buffers the module owns; a complete pair
// is published by a flag (ISpectrogramSource) and is not written again
// until the twin re-arms the module.
//
// Nothing here waits: the silence kernel only counts silent samples, and a
// halted module sleeps (leaves the active list) until it is re-armed.
//
// Threads: construction on the build thread; the rest on the audio thread
// without heap calls, except CopySpectrograms (GUI thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_base.h"
#include "modules/display/DisplaySources.h"
#include "modules/display/Fft.h"

class ug_genprog_trigger : public ug_base {
public:
  ug_base* Create() override { return new ug_genprog_trigger; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  // Opens and sleeps: it works only when asked (SendNote and its note-off
  // callback, which wakes it).
  int Open() override;

  // Plays a note on the original's (target 1) or the clone's output at
  // sample time `time` and releases it `duration` samples later; returns
  // the time.
  uint32_t SendNote(int target, int note, int velocity, uint32_t duration, uint32_t time);

private:
  const midi_output& Output() const { return target == 1 ? to_original : to_clone; }
  void NoteOff();

  midi_output to_original;
  midi_output to_clone;
  int note = 0;
  int target = 0;
};

class ug_genprog : public ug_base, public tw::ISpectrogramSource {
public:
  static constexpr int kFrame = 1024;
  static constexpr int kTestNote = 38;
  static constexpr int kTestVelocity = 100;
  static constexpr uint32_t kTestNoteLength = 10000;
  static constexpr int kRearm = 3;

  ug_genprog();
  ug_base* Create() override { return new ug_genprog; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void HandleNotification(int code, int value) override;

  bool CopySpectrograms(float* current, float* original) const override;
  bool IsHalted() const { return halted; }
  int FrameCount() const { return frame_counter; }

private:
  void StartPass(bool original);
  void Capture(int pos, int count);
  void Silence(int pos, int count);
  void Frame();
  void EndMeasurement();

  float ring[kFrame] = {};
  bool halted = false;
  int16_t mode = 0;
  int silence_counter = 0;
  std::vector<float> spectrogram_a;  // the pass being measured
  std::vector<float> spectrogram_b;  // the original's
  bool first_pass = false;
  int frame_counter = 0;
  uint32_t frame_hop = kFrame / 2;
  float* original_in = nullptr;
  float* clone_in = nullptr;
  const float* current_in = nullptr;
  int ring_index = 0;
  float re[kFrame] = {};
  float im[kFrame] = {};
  float window[kFrame];
  int band_of_bin[kFrame / 2];
  ug_genprog_trigger* trigger = nullptr;
  tw::Fft fft{10};
  std::atomic<bool> published{false};
};
