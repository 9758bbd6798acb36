// Projects of control modules as streams, written the way SynthProject.h
// writes its graph. The top module "Logic" has two audio inputs and two
// audio outputs ("Left In", "Right In", "Left Out", "Right Out").
//
// LogicProject():
//   "Left In" --> "Comparator" Input A (Input B 0 V, levels +5 V / -5 V)
//   "Comparator" Output --> "NOT Gate" --> "Left Out"
//                                     --> "Sample and Hold" Hold
//   "Right In" --> "Sample and Hold" Audio --> "Right Out"
// so "Left Out" is 5 V (0.5) wherever the left input is at or below 0 and
// 0 elsewhere, and "Right Out" holds the right input taken at each sample
// where the left input falls to or below 0.
//
// RandomProject(n): n "random" modules, each triggered once when the
// engine starts, the first one wired to both outputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

namespace logic_detail {

using synth_detail::GraphWriter;
using synth_detail::Module;
using synth_detail::Pin;
using synth_detail::Values;
using synth_detail::Wire;

// Writes a project whose top module has two audio inputs and two audio
// outputs around the given modules; modules[0] must be the "IO Mod" and
// gets its pins here: 0 "Left In", 1 "Right In" (sources inside), 2 "Left
// Out", 3 "Right Out" (sinks inside), 4 spare.
inline std::vector<uint8_t> StereoProject(const std::string& uniqueId, std::vector<Module> modules,
                                          const std::vector<Wire>& wires) {
  kit::ProjectStreamWriter w(95710);
  w.ProjectHeader(uniqueId, false, 2, 1);
  auto containerPin = [&w](const char* name, uint16_t direction) {
    return w.WriteIoPin(name, direction, 0, 5, [&w](uint32_t) { w.Count(0); });
  };
  w.BeginContainer("Main");
  w.BeginChildren(1);
  kit::ModuleSpec top;
  top.cls = "CContainer";
  top.typeId = "Container";
  top.title = "Logic";
  w.BeginModule(top);
  w.Count(4);
  const uint32_t leftIn = containerPin("Left In", 0);
  const uint32_t rightIn = containerPin("Right In", 0);
  const uint32_t leftOut = containerPin("Left Out", 1);
  const uint32_t rightOut = containerPin("Right Out", 1);
  w.EndModule(top);
  w.BeginChildren(static_cast<uint32_t>(modules.size()));
  modules[0].pins = {Pin{"", true, "Left In", 1, leftIn, -1, ""}, Pin{"", true, "Right In", 1, rightIn, -1, ""},
                     Pin{"", true, "Left Out", 0, leftOut, -1, ""}, Pin{"", true, "Right Out", 0, rightOut, -1, ""},
                     Pin{"", true, "Spare", 2, 0, -1, ""}};
  GraphWriter graph(w, modules, wires);
  for (uint32_t wire : graph.WriteModules()) w.Ref(wire);
  w.EndChildren();
  w.ContainerTail();
  w.EndChildren();
  w.ContainerTail();
  return w.Bytes();
}

}  // namespace logic_detail

inline std::vector<uint8_t> LogicProject() {
  using namespace logic_detail;
  enum { kIo, kComparator, kNot, kHold };
  // Comparator: Input A, Input B, Output, Hi Out Val, Lo Out Val. NOT
  // Gate: Signal in, Signal Out. Sample and Hold: Audio, Hold, Output.
  std::vector<Module> modules = {
      {"IO Mod", "IO", {}},
      {"Comparator", "Sign", Values({"", "0", "", "5", "-5"})},
      {"NOT Gate", "Not", Values({"", ""})},
      {"Sample and Hold", "Hold", Values({"", "", ""})},
  };
  const std::vector<Wire> wires = {
      {kIo, 0, kComparator, 0},   // Left In -> Input A
      {kComparator, 2, kNot, 0},  // Output -> Signal in
      {kNot, 1, kIo, 2},          // Signal Out -> Left Out
      {kNot, 1, kHold, 1},        // Signal Out -> Hold
      {kIo, 1, kHold, 0},         // Right In -> Audio
      {kHold, 2, kIo, 3},         // Output -> Right Out
  };
  return StereoProject("TwLg", modules, wires);
}

inline std::vector<uint8_t> RandomProject(int n) {
  using namespace logic_detail;
  std::vector<Module> modules = {{"IO Mod", "IO", {}}};
  for (int i = 0; i < n; ++i) modules.push_back({"random", "Random " + std::to_string(i), Values({"1", ""})});
  const std::vector<Wire> wires = {{1, 1, 0, 2}, {1, 1, 0, 3}};
  return StereoProject("TwRn", modules, wires);
}

}  // namespace tw::test
