// A project whose level comes from the patch memory: "PatchMemFloatIn"
// (range 0..10, value as given) drives a "FloatToVolts" (1/32 s smoothing)
// that sets the "Volume" of a linear "VCA" whose "Signal" is a constant
// 5 V; the VCA feeds both outputs, so the output level is
// 0.5 x value / 10. The same output feeds a "Patch Parameter - Level Out"
// (DC (Fast), 40 Hz) and a "Peak Follower", and a "PatchMemFloatOut"
// reports the float on the way to the VCA back to the patch memory. A
// "Patch Select" module makes the project's programs apply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

inline std::vector<uint8_t> PatchMemVcaProject(const std::string& value = "5", int32_t programs = 4) {
  using namespace synth_detail;
  enum { kGain, kToVolts, kAmp, kSelect, kLevel, kFollower, kReport, kIo };
  // The level output is a panel control: one double, the reading.
  kit::ControlSpec meter;
  meter.present = true;
  meter.doubles = {0.0};
  std::vector<Module> modules = {
      // Name, Value, Animation Position, Min Value, Max Value, Value Out.
      {"PatchMemFloatIn", "Gain", Values({"Gain", value.c_str(), "0.5", "0", "10", ""}), "ui_param_float_in2"},
      // Smoothing, Float In, Volts Out.
      {"FloatToVolts", "ToVolts", Values({"2", "0", ""})},
      // Signal, Volume, Output, Response Curve (2 = linear).
      {"VCA", "Amp", Values({"5", "0", "", "2"})},
      {"Patch Select", "Programs", Values({"-1", "0", ""}), "Ctl_PatchSel"},
      // Signal in, MIDI In, MIDI Out, Response (4 = DC (Fast)), Update Rate.
      {"Patch Parameter - Level Out", "Meter", Values({"0", "0", "", "4", "40"}), "ui_param_float_out", meter},
      // Signal in, Attack, Decay, Signal Out.
      {"Peak Follower", "Follower", Values({"0", "8", "7", ""})},
      // Name, Value, P, Value In, Animation Position, Min Value, Max Value.
      {"PatchMemFloatOut", "Report", Values({"Report", "0", "", "0", "0", "0", "10"}), "ui_param_float_out2"},
  };
  const std::vector<Wire> wires = {{kGain, 5, kToVolts, 1}, {kToVolts, 2, kAmp, 1}, {kAmp, 2, kIo, 0},
                                   {kAmp, 2, kIo, 1},       {kAmp, 2, kLevel, 0},   {kAmp, 2, kFollower, 0},
                                   {kGain, 5, kReport, 3}};
  return StereoProject("TwPm", "Patch Level", std::move(modules), wires, programs);
}

}  // namespace tw::test
