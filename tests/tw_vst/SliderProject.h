// A project whose panel control sets a level: a "Slider" (knob, Lo 0, Hi 10,
// stored value as given) drives the "Volume" of a linear "VCA" whose
// "Signal" is a constant 5 V, and the VCA feeds both outputs. The output
// level is 0.5 x slider volts / 10. A "Patch Select" module makes the
// project's programs apply; the slider keeps a value per program.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/kit/PngWriter.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

inline std::vector<uint8_t> SliderVcaProject(double sliderVolts = 5.0, int32_t programs = 4,
                                             const std::vector<kit::SkinSpec>& skins = {}) {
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
  return StereoProject("TwSl", "Slider Level", std::move(modules), wires, programs, skins);
}

// The slider's knob sits at (10, 10) of the panel, below its title.
constexpr int32_t kSliderPanelLeft = 10, kSliderPanelTop = 10;

// A skin "default" whose "knob_med" is one 48 x 48 frame that the mouse
// drives by vertical drags (0.5 % of the range per pixel); the other images
// come from the skins folder.
inline kit::SkinSpec VerticalKnobSkin() {
  kit::SkinImageSpec knob;
  knob.fileName = "knob_med";
  knob.png = kit::EncodePngRgba(48, 48, std::vector<uint32_t>(48 * 48, 0xFF806040u));
  knob.frameWidth = knob.frameHeight = 48;
  knob.handleRect[2] = knob.handleRect[3] = 48;
  knob.mouseResponse = 0;
  kit::SkinSpec skin;
  skin.name = "default";
  skin.images.push_back(knob);
  return skin;
}

}  // namespace tw::test
