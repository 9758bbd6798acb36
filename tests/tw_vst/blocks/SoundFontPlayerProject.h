// 16 voices of "Soundfont Player" playing TimGM6mb on every channel from
// the host's MIDI (through "MIDI In"): the block tests' and the cut fuzz
// target's SoundFont instrument.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

inline constexpr const char* kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

inline std::vector<uint8_t> SoundFontPlayerProject() {
  using namespace synth_detail;
  // MIDI In, Left Out, Right Out, Bank, Patch.
  Module player{"Soundfont Player", "Player", Values({"", "", "", "0", "0"}), "Ctl_SamplePlay2"};
  player.control.present = true;
  player.control.valueType = 1;
  player.control.texts = {kTimGm};
  const std::vector<Module> modules = {{"MIDI In", "In", Values({""})}, player};
  const std::vector<Wire> wires = {{0, 0, 1, 0}, {1, 1, 2, 0}, {1, 2, 2, 1}};
  return StereoProject("TwSf", "SoundFont", modules, wires, 1, {}, "16");
}

}  // namespace tw::test
