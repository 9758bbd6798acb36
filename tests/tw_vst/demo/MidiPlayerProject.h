// A project that plays a MIDI file: the top module "Player" has two audio
// outputs ("Left Out", "Right Out") and holds
//
//   "MIDI Player" (the file) MIDI Out --> "Midi to CV" MIDI In (mono)
//   "Midi to CV" Pitch --> "Oscillator" Pitch (sine)
//   "Midi to CV" Gate  --> "VCA" Volume (linear)
//   "Oscillator" Audio Out --> "VCA" Signal
//   "VCA" Output --> IO "Left Out", IO "Right Out"
//
// so each note of the file sounds as a sine at its pitch from three samples
// after its note on (the gate's retrigger) until its note off.
// MidiVoiceProject puts another MIDI source (such as "MIDI In") in the
// player's place.
#pragma once

#include <string>
#include <vector>

#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

// The same voice behind another MIDI source: `source` is written in the
// player's place and its pin `midiOut` feeds "Midi to CV". The editor has
// the given size.
inline std::vector<uint8_t> MidiVoiceProject(const synth_detail::Module& source, size_t midiOut,
                                             int32_t editorWidth = 400, int32_t editorHeight = 300) {
  using namespace synth_detail;
  kit::ProjectStreamWriter w(95710);
  w.SetEditorSize(editorWidth, editorHeight);
  w.ProjectHeader("TwMp", false, 2, 1);
  auto outputPin = [&w](const char* name) { return w.WriteIoPin(name, 1, 0, 5, [&w](uint32_t) { w.Count(0); }); };
  w.BeginContainer("Main");
  w.BeginChildren(1);
  kit::ModuleSpec top;
  top.cls = "CContainer";
  top.typeId = "Container";
  top.title = "Player";
  w.BeginModule(top);
  w.Count(2);
  const uint32_t leftOut = outputPin("Left Out");
  const uint32_t rightOut = outputPin("Right Out");
  w.EndModule(top);
  w.BeginChildren(5);

  enum { kPlayer, kCv, kOsc, kVca, kIo };
  // MIDI Player: File Name, Tempo, MIDI Out, Ignore MIDI tempo Changes,
  // Loop Mode. Midi to CV: MIDI In, Channel, Bend Range, Gate, Pitch,
  // Velocity, Aftertouch, Mono Mode, Retrigger, Portamento Time, Mono Note
  // Priority. Oscillator as in the synthesizer project. VCA: Signal,
  // Volume, Output, Response Curve (2: linear).
  std::vector<Module> modules = {
      source,
      {"Midi to CV", "CV", Values({"0", "-1", "12", "", "", "", "", "1", "1", "0", "3"})},
      {"Oscillator", "Sine", Values({"5", "5", "0", "0", "0", "0", "0", "5", "1", "1"})},
      {"VCA", "VCA", Values({"0", "0", "", "2"})},
      {"IO Mod", "IO", {}},
  };
  Pin left{"", true, "Left Out", 0, leftOut, -1, ""};
  Pin right{"", true, "Right Out", 0, rightOut, -1, ""};
  Pin spare{"", true, "Spare", 2, 0, -1, ""};
  modules[kIo].pins = {left, right, spare};
  const std::vector<Wire> wires = {
      {kPlayer, midiOut, kCv, 0},  // MIDI
      {kCv, 4, kOsc, 0},           // Pitch
      {kCv, 3, kVca, 1},           // Gate -> Volume
      {kOsc, 3, kVca, 0},          // sine -> Signal
      {kVca, 2, kIo, 0},           // -> Left Out
      {kVca, 2, kIo, 1},           // -> Right Out
  };
  GraphWriter graph(w, modules, wires);
  for (uint32_t wire : graph.WriteModules()) w.Ref(wire);
  w.EndChildren();
  w.ContainerTail();
  w.EndChildren();
  w.ContainerTail();
  return w.Bytes();
}

inline std::vector<uint8_t> MidiPlayerProject(const std::string& midiFile) {
  using synth_detail::Values;
  return MidiVoiceProject({"MIDI Player", "Player", Values({midiFile.c_str(), "12", "", "0", "0"})}, 2);
}

}  // namespace tw::test
