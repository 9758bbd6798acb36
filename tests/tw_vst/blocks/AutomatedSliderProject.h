// A project whose panel control follows a MIDI controller: "MIDI In" feeds a
// "MIDI Automator" and a "Midi to CV"; a "Slider" (0 to 10 V, at 0) drives
// the "Volume" of a linear "VCA" whose "Signal" is a constant 5 V (both
// outputs: 0.5 x slider volts / 10, silent until the slider moves) and the
// note source's "Portamento Time", so the slider feeds a note source; a
// "Patch Select" makes the programs apply. The slider's "MIDI Controller
// ID" is stored as given (-1: none). With sliderFeedsAutomator the
// slider's own "MIDI Out" feeds the automator's "MIDI In" too, so the graph
// build leaves the slider unlinked from the automation pair (it would close
// a feedback path) and the slider runs before the automator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

// programVolts, when given, are the slider's stored values of programs 0,
// 1, ...; hi is its "Hi Value".
inline std::vector<uint8_t> AutomatedSliderProject(int controller, bool sliderFeedsAutomator = false, int nrpn = 0,
                                                   std::vector<double> programVolts = {}, const char* hi = "10",
                                                   bool midiSelectsPrograms = false) {
  using namespace synth_detail;
  enum { kIn, kAutomator, kLevel, kAmp, kCv, kSelect, kIo };
  const int32_t rect[4] = {10, 10, 60, 80};
  Module slider = Slider("Level", 0.0, "0", hi, rect);
  if (!programVolts.empty()) slider.control.doubles = programVolts;
  slider.pins[3].value = std::to_string(controller);  // MIDI Controller ID
  slider.pins[5].value = std::to_string(nrpn);        // MIDI NRPN
  std::vector<Module> modules = {
      {"MIDI In", "In", Values({""})},
      // Channel, MIDI In, MIDI Out, Hidden Output, Send All On Patch Change.
      {"MIDI Automator", "Automator", Values({"-1", "0", "", "", "0"}), "CMidiAutomator"},
      slider,
      // VCA: Signal, Volume, Output, Response Curve (2 = linear).
      {"VCA", "Amp", Values({"5", "0", "", "2"})},
      // Midi to CV: MIDI In, Channel, Bend Range, Gate, Pitch, Velocity,
      // Aftertouch, Mono Mode, Retrigger, Portamento Time, Mono Note Priority.
      {"Midi to CV", "CV", Values({"0", "-1", "12", "", "", "", "", "0", "1", "0", "3"})},
      {"Patch Select", "Programs", Values({"-1", "0", ""}), "Ctl_PatchSel"},
  };
  std::vector<Wire> wires = {{kIn, 0, kAutomator, 1}, {kIn, 0, kCv, 0},   {kLevel, 6, kAmp, 1},
                             {kLevel, 6, kCv, 9},     {kAmp, 2, kIo, 0}, {kAmp, 2, kIo, 1}};
  if (sliderFeedsAutomator) wires.push_back({kLevel, 2, kAutomator, 1});  // MIDI Out -> MIDI In
  if (midiSelectsPrograms) wires.push_back({kIn, 0, kSelect, 1});
  return StereoProject("TwAs", "Automated Slider", std::move(modules), wires, 4);
}

}  // namespace tw::test
