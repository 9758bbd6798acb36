// The subtractive patch as a project stream:
//
//   "MIDI In" --> "Midi to CV" (polyphonic) Pitch --> "Oscillator" (saw)
//   "Oscillator" --> "Moog Filter" --> "VCA" Signal
//   "Midi to CV" Gate --> "ADSR" --> "VCA" Volume
//   "VCA" --> IO "Left Out", IO "Right Out"
//
// in a container "Subtractive" whose "Polyphony" pin stores the given text
// (null: the pin is not stored; the container keeps the polyphony it
// starts with). With `automated`, also
//
//   "Cutoff" knob (host parameter, 0..10 V, 7 V) --> "Moog Filter" Pitch
//   "Midi to CV" Aftertouch --> "Moog Filter" Resonance
//
// so the host's parameter and the MIDI channel pressure move every
// voice's filter (ramped, within blocks).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

// The voice chain: "MIDI In" -> "Midi to CV" -> saw -> "Moog Filter" -> VCA
// with an ADSR, as modules 0 to 5 of a project.
inline std::vector<synth_detail::Module> SubtractiveVoiceModules() {
  using namespace synth_detail;
  // Midi to CV: MIDI In, Channel, Bend Range, Gate, Pitch, Velocity,
  // Aftertouch, Mono Mode (0: polyphonic), Retrigger, Portamento Time,
  // Mono Note Priority. Oscillator: Pitch, Pulse Width, Waveform (1: saw),
  // Audio Out, Sync, Phase Mod, Freq Scale, PM Depth, Smooth Peaks, Sync
  // X-Fade. Moog Filter: Signal, Pitch, Resonance, Output, Mode,
  // Boost/Cut, Freq Scale. ADSR: Gate, Attack, Decay, Sustain, Release,
  // Overall Level, Signal Out. VCA: Signal, Volume, Output, Response Curve.
  return {
      {"MIDI In", "In", Values({""})},
      {"Midi to CV", "CV", Values({"0", "-1", "12", "", "", "", "", "0", "1", "0", "3"})},
      {"Oscillator", "Saw", Values({"5", "5", "1", "0", "0", "0", "0", "5", "1", "1"})},
      {"Moog Filter", "Filter", Values({"0", "7", "6", "", "0", "0", "0"})},
      {"ADSR", "Env", Values({"0", "1", "5", "7", "3", "10", ""})},
      {"VCA", "VCA", Values({"0", "0", "", "2"})},
  };
}

// The chain's wires, with the VCA driving both outputs of the IO module io.
inline std::vector<synth_detail::Wire> SubtractiveVoiceWires(size_t io) {
  enum { kIn, kCv, kOsc, kFilter, kEnv, kVca };
  return {
      {kIn, 0, kCv, 0},       // MIDI
      {kCv, 4, kOsc, 0},      // Pitch
      {kOsc, 3, kFilter, 0},  // saw -> Signal
      {kCv, 3, kEnv, 0},      // Gate -> ADSR
      {kFilter, 3, kVca, 0},  // -> VCA Signal
      {kEnv, 6, kVca, 1},     // envelope -> Volume
      {kVca, 2, io, 0},       // -> Left Out
      {kVca, 2, io, 1},       // -> Right Out
  };
}

inline std::vector<uint8_t> SubtractiveProject(const char* polyphony = "8", bool automated = false) {
  using namespace synth_detail;
  enum { kIn, kCv, kOsc, kFilter, kEnv, kVca, kIo };
  std::vector<Module> modules = SubtractiveVoiceModules();
  std::vector<Wire> wires = SubtractiveVoiceWires(kIo);
  if (automated) {
    const int32_t rect[4] = {20, 20, 80, 100};
    modules.push_back(Slider("Cutoff", 7.0, "0", "10", rect));
    // The knob takes the IO module's place, which moves behind it.
    const size_t knob = kIo, io = modules.size();
    for (Wire& w : wires)
      if (w.toModule == kIo) w.toModule = io;
    wires.push_back({knob, 6, kFilter, 1});  // knob -> Pitch
    wires.push_back({kCv, 6, kFilter, 2});   // Aftertouch -> Resonance
  }
  return StereoProject("TwSb", "Subtractive", std::move(modules), wires, 1, {}, polyphony);
}

}  // namespace tw::test
