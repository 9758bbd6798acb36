// A project whose panel control sets a level: a "Slider" (knob, Lo 0, Hi 10,
// stored value as given) drives the "Volume" of a linear "VCA" whose
// "Signal" is a constant 5 V, and the VCA feeds both outputs. The output
// level is 0.5 x slider volts / 10. A "Patch Select" module makes the
// project's programs apply; the slider keeps a value per program.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

inline std::vector<uint8_t> SliderVcaProject(double sliderVolts = 5.0, int32_t programs = 4) {
  using namespace synth_detail;
  enum { kLevel, kAmp, kSelect, kIo };
  const int32_t rect[4] = {10, 10, 60, 80};
  std::vector<Module> modules = {
      Slider("Level", sliderVolts, "0", "10", rect),
      // VCA: Signal, Volume, Output, Response Curve (2 = linear).
      {"VCA", "Amp", Values({"5", "0", "", "2"})},
      // Channel, MIDI In, MIDI Out: programs reach the DSP side through it.
      {"Patch Select", "Programs", Values({"-1", "0", ""}), "Ctl_PatchSel"},
  };
  const std::vector<Wire> wires = {{kLevel, 6, kAmp, 1}, {kAmp, 2, kIo, 0}, {kAmp, 2, kIo, 1}};
  return StereoProject("TwSl", "Slider Level", std::move(modules), wires, programs);
}

}  // namespace tw::test
