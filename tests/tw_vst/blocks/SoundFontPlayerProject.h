// "Soundfont Player" playing TimGM6mb on every channel from the host's MIDI
// (through "MIDI In") in 16 voices or as many as asked: the block tests' and
// the cut fuzz targets' SoundFont instrument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

inline constexpr const char* kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

inline std::vector<uint8_t> SoundFontPlayerProject(int voices = 16) {
  using namespace synth_detail;
  // MIDI In, Left Out, Right Out, Bank, Patch.
  Module player{"Soundfont Player", "Player", Values({"", "", "", "0", "0"}), "Ctl_SamplePlay2"};
  player.control.present = true;
  player.control.valueType = 1;
  player.control.texts = {kTimGm};
  const std::vector<Module> modules = {{"MIDI In", "In", Values({""})}, player};
  const std::vector<Wire> wires = {{0, 0, 1, 0}, {1, 1, 2, 0}, {1, 2, 2, 1}};
  const std::string polyphony = std::to_string(voices);
  return StereoProject("TwSf", "SoundFont", modules, wires, 1, {}, polyphony.c_str());
}

}  // namespace tw::test
