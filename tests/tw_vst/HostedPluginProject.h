// A project that hosts a VST 2 plug-in: the top module "Host" has the
// pins "Left In", "Right In", "MIDI In", "Left Out" and "Right Out" and
// holds an "IO Mod" and one "VST Plugin" module (Ctl_VST_Plugin) with
//
//   "Left In"  --> Signal in 1        Signal Out 1 --> "Left Out"
//   "Right In" --> Signal in 2        Signal Out 2 --> "Right Out"
//   "MIDI In"  --> "MIDI In"
//
// for as many plug-in inputs and outputs as HostedPluginSpec gives (an output
// count of 1 feeds both outputs from the one signal).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/ProjectStreamWriter.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

struct HostedPluginSpec {
  std::string uniqueId = "TwHp";
  int inputs = 0;  // the plug-in's audio inputs and outputs
  int outputs = 1;
  bool replacingFix = false;
  bool alignmentFix = false;
  bool midiAutomation = false;
  kit::VstPluginSpec plugin;
  int32_t version = 95710;
  bool copyHostedPlugins = false;  // the project header's setting
  // A module written beside the plug-in whose pin `midiSourcePin` feeds the
  // plug-in's MIDI in place of the container's "MIDI In" (a sequencer, say).
  std::optional<synth_detail::Module> midiSource;
  size_t midiSourcePin = 0;
  std::string channel = "-1";   // the plug-in module's "Channel" (0 to 15, -1 all)
  bool pluginToOutputs = true;  // the plug-in's outputs feed "Left Out" and "Right Out"
  // Further modules after the plug-in (and the MIDI source), and wires among
  // all of them (the "IO Mod" is module 0: pins "Left In", "Right In",
  // "MIDI In", "Left Out", "Right Out"; the plug-in is module 1).
  std::vector<synth_detail::Module> extraModules;
  std::vector<synth_detail::Wire> extraWires;
};

// Kars (Debian's dpf-plugins-vst), a synth with three parameters and one
// program, hosted from `library`; `release` is its third parameter.
inline const char* const kKarsLibrary = "/usr/lib/vst/Kars-vst.so";
inline HostedPluginSpec HostedKars(const std::string& library = kKarsLibrary, float release = 0.3f) {
  HostedPluginSpec spec;
  spec.plugin.library = library;
  spec.plugin.uniqueId = 0x444b7273;  // 'DKrs'
  spec.plugin.paramCount = 3;
  spec.plugin.programNames = {"Default"};
  spec.plugin.values = {{0.0f, 0.02f, release}};
  return spec;
}

inline std::vector<uint8_t> HostedPluginProject(const HostedPluginSpec& spec) {
  using synth_detail::GraphWriter;
  using synth_detail::Module;
  using synth_detail::Pin;
  using synth_detail::Wire;
  kit::ProjectStreamWriter w(spec.version);
  w.SetCopyHostedPlugins(spec.copyHostedPlugins);
  w.ProjectHeader(spec.uniqueId, false, 2, 1);
  auto containerPin = [&w](const char* name, uint16_t direction, uint16_t datatype) {
    return w.WriteIoPin(name, direction, 0, datatype, [&w](uint32_t) { w.Count(0); });
  };
  w.BeginContainer("Main");
  w.BeginChildren(1);
  kit::ModuleSpec top;
  top.cls = "CContainer";
  top.typeId = "Container";
  top.title = "Host";
  w.BeginModule(top);
  w.Count(5);
  const uint32_t leftIn = containerPin("Left In", 0, 5);
  const uint32_t rightIn = containerPin("Right In", 0, 5);
  const uint32_t midiIn = containerPin("MIDI In", 0, 2);
  const uint32_t leftOut = containerPin("Left Out", 1, 5);
  const uint32_t rightOut = containerPin("Right Out", 1, 5);
  w.EndModule(top);

  enum { kIo, kPlugin };
  Module io{"IO Mod", "IO", {}};
  auto ioPin = [](const char* name, uint16_t direction, uint32_t partner, uint16_t datatype) {
    Pin p;
    p.io = true;
    p.ioName = name;
    p.ioDirection = direction;
    p.ioPartner = partner;
    p.ioDatatype = datatype;
    return p;
  };
  io.pins = {ioPin("Left In", 1, leftIn, 5),   ioPin("Right In", 1, rightIn, 5),   ioPin("MIDI In", 1, midiIn, 2),
             ioPin("Left Out", 0, leftOut, 5), ioPin("Right Out", 0, rightOut, 5), ioPin("Spare", 2, 0, 5)};
  auto pin = [](int16_t index, const char* value) {
    Pin p;
    p.index = index;
    p.value = value;
    return p;
  };
  Module plugin{"VST Plugin", "Plugin", {}, "Ctl_VST_Plugin"};
  plugin.pins = {pin(0, ""), pin(1, spec.channel.c_str()), pin(2, "")};
  for (int i = 0; i < spec.inputs; ++i) plugin.pins.push_back(pin(3, "0"));
  for (int i = 0; i < spec.outputs; ++i) plugin.pins.push_back(pin(4, ""));
  plugin.pins.push_back(pin(5, spec.replacingFix ? "1" : "0"));
  plugin.pins.push_back(pin(6, spec.alignmentFix ? "1" : "0"));
  plugin.pins.push_back(pin(7, spec.midiAutomation ? "1" : "0"));
  const kit::VstPluginSpec fields = spec.plugin;
  plugin.tail = [fields](kit::ProjectStreamWriter& out) { out.VstPluginFields(fields); };

  std::vector<Wire> wires = {spec.midiSource ? Wire{2, spec.midiSourcePin, kPlugin, 0} : Wire{kIo, 2, kPlugin, 0}};
  for (int i = 0; i < spec.inputs && i < 2; ++i) wires.push_back({kIo, size_t(i), kPlugin, size_t(3 + i)});
  const size_t firstOut = 3 + size_t(spec.inputs);
  for (int o = 0; o < 2 && spec.outputs > 0 && spec.pluginToOutputs; ++o)
    wires.push_back({kPlugin, firstOut + size_t(std::min(o, spec.outputs - 1)), kIo, size_t(3 + o)});
  wires.insert(wires.end(), spec.extraWires.begin(), spec.extraWires.end());
  std::vector<Module> modules = {io, plugin};
  if (spec.midiSource) modules.push_back(*spec.midiSource);
  modules.insert(modules.end(), spec.extraModules.begin(), spec.extraModules.end());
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
