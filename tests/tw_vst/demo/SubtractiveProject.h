// The subtractive patch as a project stream:
//
//   "MIDI In" --> "Midi to CV" (polyphonic) Pitch --> "Oscillator" (saw)
//   "Oscillator" --> "Moog Filter" --> "VCA" Signal
//   "Midi to CV" Gate --> "ADSR" --> "VCA" Volume
//   "VCA" --> IO "Left Out", IO "Right Out"
//
// in a container "Subtractive" whose "Polyphony" pin stores the given text
// (null: the pin is not stored and keeps its default).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/kit/ProjectStreamWriter.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

inline std::vector<uint8_t> SubtractiveProject(const char* polyphony = "8") {
  using namespace synth_detail;
  kit::ProjectStreamWriter w(95710);
  w.ProjectHeader("TwSb", false, 2, 1);
  auto outputPin = [&w](const char* name) {
    return w.WriteIoPin(name, 1, 0, 5, [&w](uint32_t) { w.Count(0); });
  };
  w.BeginContainer("Main");
  w.BeginChildren(1);
  kit::ModuleSpec top;
  top.cls = "CContainer";
  top.typeId = "Container";
  top.title = "Subtractive";
  w.BeginModule(top);
  w.Count(polyphony ? 3 : 2);
  const uint32_t leftOut = outputPin("Left Out");
  const uint32_t rightOut = outputPin("Right Out");
  if (polyphony) {
    // The container's "Polyphony" (its second pin).
    w.NewObject("CPlug2", 2);
    w.I16(1);
    w.Text(polyphony);
    w.Count(0);
  }
  w.EndModule(top);

  enum { kIn, kCv, kOsc, kFilter, kEnv, kVca, kIo };
  // Midi to CV: MIDI In, Channel, Bend Range, Gate, Pitch, Velocity,
  // Aftertouch, Mono Mode (0: polyphonic), Retrigger, Portamento Time,
  // Mono Note Priority. Oscillator: Pitch, Pulse Width, Waveform (1: saw),
  // Audio Out, Sync, Phase Mod, Freq Scale, PM Depth, Smooth Peaks, Sync
  // X-Fade. Moog Filter: Signal, Pitch, Resonance, Output, Mode,
  // Boost/Cut, Freq Scale. ADSR: Gate, Attack, Decay, Sustain, Release,
  // Overall Level, Signal Out. VCA: Signal, Volume, Output, Response Curve.
  std::vector<Module> modules = {
      {"MIDI In", "In", Values({""})},
      {"Midi to CV", "CV", Values({"0", "-1", "12", "", "", "", "", "0", "1", "0", "3"})},
      {"Oscillator", "Saw", Values({"5", "5", "1", "0", "0", "0", "0", "5", "1", "1"})},
      {"Moog Filter", "Filter", Values({"0", "7", "6", "", "0", "0", "0"})},
      {"ADSR", "Env", Values({"0", "1", "5", "7", "3", "10", ""})},
      {"VCA", "VCA", Values({"0", "0", "", "2"})},
      {"IO Mod", "IO", {}},
  };
  Pin left{"", true, "Left Out", 0, leftOut, -1, ""};
  Pin right{"", true, "Right Out", 0, rightOut, -1, ""};
  Pin spare{"", true, "Spare", 2, 0, -1, ""};
  modules[kIo].pins = {left, right, spare};
  const std::vector<Wire> wires = {
      {kIn, 0, kCv, 0},       // MIDI
      {kCv, 4, kOsc, 0},      // Pitch
      {kOsc, 3, kFilter, 0},  // saw -> Signal
      {kCv, 3, kEnv, 0},      // Gate -> ADSR
      {kFilter, 3, kVca, 0},  // -> VCA Signal
      {kEnv, 6, kVca, 1},     // envelope -> Volume
      {kVca, 2, kIo, 0},      // -> Left Out
      {kVca, 2, kIo, 1},      // -> Right Out
  };
  w.BeginChildren(static_cast<uint32_t>(modules.size()));
  GraphWriter graph(w, modules, wires);
  for (uint32_t wire : graph.WriteModules()) w.Ref(wire);
  w.EndChildren();
  w.ContainerTail();
  w.EndChildren();
  w.ContainerTail();
  return w.Bytes();
}

}  // namespace tw::test
