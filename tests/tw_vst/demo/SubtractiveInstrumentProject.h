// The synth demo: the subtractive patch (SubtractiveProject.h) as an
// instrument a host can play. The project declares itself an instrument
// (project flag 1) with stereo outputs, takes the host's MIDI through its
// "MIDI In" module into an 8-voice container
//
//   "MIDI In" --> "Midi to CV" Pitch --> "Oscillator" (saw) --> "Moog Filter"
//   --> "VCA"; "Midi to CV" Gate --> "ADSR" --> "VCA" Volume
//
// and carries a panel of seven knobs, each a host parameter: "Cutoff" and
// "Resonance" (the filter's pitch and resonance), "Attack", "Decay",
// "Sustain" and "Release" (the envelope; a time knob at V volts lasts
// 2^(V - 6.67) s) and "Volume" (the envelope's overall level), all 0..10 V.
// A "Patch Select" makes the four stored programs apply; each holds its own
// knob settings: "Warm Pad", "Pluck", "Bright Lead" and "Soft Bass". The
// panel's program list offers every patch of the patch memory (128), so
// each knob stores a value for all of them: the patches after the four
// programs hold the first program's settings and play it.
//
// SubtractiveSong is a short piece for it: chords held and released,
// short notes and a sustained bass note under them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/MidiFileWriter.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

// The patches of the top module's patch memory, each a choice in the
// panel's program list.
inline constexpr size_t kInstrumentPatches = 128;

struct InstrumentKnob {
  const char* title;
  std::array<double, 4> programs;  // the knob's volts in each program
};

// The knobs in panel order (left to right) with their settings per program.
inline const std::vector<InstrumentKnob>& InstrumentKnobs() {
  static const std::vector<InstrumentKnob> knobs = {
      //              Warm Pad  Pluck  Bright Lead  Soft Bass
      {"Cutoff", {{4.5, 6.0, 8.0, 4.0}}}, {"Resonance", {{3.0, 5.0, 6.5, 2.0}}}, {"Attack", {{6.5, 0.0, 2.0, 1.0}}},
      {"Decay", {{6.0, 4.0, 5.0, 5.0}}},  {"Sustain", {{8.0, 0.0, 7.0, 6.0}}},   {"Release", {{7.5, 4.0, 3.5, 3.0}}},
      {"Volume", {{5.0, 6.0, 4.0, 6.0}}},
  };
  return knobs;
}

inline const std::vector<std::string>& InstrumentProgramNames() {
  static const std::vector<std::string> names = {"Warm Pad", "Pluck", "Bright Lead", "Soft Bass"};
  return names;
}

inline std::vector<uint8_t> SubtractiveInstrumentProject() {
  using namespace synth_detail;
  enum { kIn, kCv, kOsc, kFilter, kEnv, kVca, kSelect, kFirstKnob };
  std::vector<Module> modules = SubtractiveVoiceModules();
  modules.push_back({"Patch Select", "Programs", Values({"-1", "0", ""}), "Ctl_PatchSel"});
  // Knobs 60 x 80 in a row, 70 apart.
  const std::vector<InstrumentKnob>& knobs = InstrumentKnobs();
  for (size_t i = 0; i < knobs.size(); ++i) {
    const int32_t x = 15 + 70 * static_cast<int32_t>(i);
    const int32_t rect[4] = {x, 15, x + 60, 95};
    Module knob = Slider(knobs[i].title, knobs[i].programs[0], "0", "10", rect);
    knob.control.doubles.assign(kInstrumentPatches, knobs[i].programs[0]);
    std::copy(knobs[i].programs.begin(), knobs[i].programs.end(), knob.control.doubles.begin());
    modules.push_back(knob);
  }
  const size_t io = modules.size();
  // Knob inputs: filter Pitch and Resonance, ADSR Attack, Decay, Sustain,
  // Release and Overall Level.
  const std::pair<size_t, size_t> targets[] = {{kFilter, 1}, {kFilter, 2}, {kEnv, 1}, {kEnv, 2},
                                               {kEnv, 3},    {kEnv, 4},    {kEnv, 5}};
  std::vector<Wire> wires = SubtractiveVoiceWires(io);
  for (size_t i = 0; i < knobs.size(); ++i) wires.push_back({kFirstKnob + i, 6, targets[i].first, targets[i].second});
  StereoExtras extras;
  extras.projectFlags = 1 | 2;
  extras.editorWidth = 15 + 70 * static_cast<int32_t>(knobs.size()) + 5;
  extras.editorHeight = 130;
  extras.programNames = InstrumentProgramNames();
  return StereoProject("TwSi", "Subtractive", std::move(modules), wires,
                       static_cast<int32_t>(InstrumentProgramNames().size()), {}, "8", extras);
}

// About eight seconds at 120 beats a minute (480 ticks a beat): four held
// chords with a sustained bass note under each, then a run of short notes
// and a last chord that rings out.
inline kit::MidiFile SubtractiveSong() {
  kit::MidiFile file(0, 480);
  kit::MidiTrack& t = file.AddTrack();
  t.TempoBpm(0, 120);
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 55, 59}};
  const int bass[4] = {45, 41, 43, 40};
  for (uint32_t c = 0; c < 4; ++c) {
    const uint32_t at = c * 960;
    for (int n : chords[c]) t.NoteOn(at, 0, n, 90).NoteOff(at + 840, 0, n);
    t.NoteOn(at, 0, bass[c], 100).NoteOff(at + 900, 0, bass[c]);
  }
  const int run[] = {69, 72, 76, 74, 72, 71, 69, 67};
  for (uint32_t i = 0; i < 8; ++i) t.NoteOn(3840 + i * 120, 0, run[i], 110).NoteOff(3840 + i * 120 + 60, 0, run[i]);
  for (int n : {45, 57, 60, 64}) t.NoteOn(4800, 0, n, 95).NoteOff(5760, 0, n);
  t.EndAt(6720);
  return file;
}

}  // namespace tw::test
