// A project where the host's MIDI and a module's own MIDI meet at one
// input: the top module's "MIDI In" feeds a mono "Midi to CV" voice (sine
// through a VCA to both outputs) that takes MIDI channel 1, directly and
// through a hosted plug-in that echoes every message it gets (the test
// plug-in vst2test_gate). The plug-in listens to channel 2 only and gets
// it as channel 1, so a channel-2 message from the host comes back from
// the plug-in's run as a channel-1 message at the same sample: a host
// note-off of a channel-1 key and a channel-2 note-on of that key at one
// sample give the voice a note-off and a note-on of one key at one sample,
// one from the host and one from a module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/BuiltPlugins.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/tw_vst/StepSequencerProject.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

inline std::string EchoPluginLibrary() { return BuiltPlugin("vst2test_gate.so"); }

// What meets at the voice besides the host's own MIDI (MeetingProject()
// is the echo alone, the voice on channel 1).
struct MeetingSpec {
  bool echo = true;             // the hosted plug-in's echo of channel 2 (as channel 1)
  bool midiInModule = false;    // a "MIDI In" module (the host's MIDI, sent from its run)
  bool sequencer = false;       // a "Step Sequencer" playing its own notes
  const char* cvChannel = "0";  // the voice's channel: 0 to 15, -1 all
};

inline std::vector<uint8_t> MeetingProject(const MeetingSpec& spec = {}) {
  using synth_detail::GraphWriter;
  using synth_detail::Module;
  using synth_detail::Pin;
  using synth_detail::Values;
  using synth_detail::Wire;
  kit::ProjectStreamWriter w(95710);
  w.ProjectHeader("TwMe", false, 2, 1);
  auto containerPin = [&w](const char* name, uint16_t direction, uint16_t datatype) {
    return w.WriteIoPin(name, direction, 0, datatype, [&w](uint32_t) { w.Count(0); });
  };
  w.BeginContainer("Main");
  w.BeginChildren(1);
  kit::ModuleSpec top;
  top.cls = "CContainer";
  top.typeId = "Container";
  top.title = "Meeting";
  w.BeginModule(top);
  w.Count(3);
  const uint32_t midiIn = containerPin("MIDI In", 0, 2);
  const uint32_t leftOut = containerPin("Left Out", 1, 5);
  const uint32_t rightOut = containerPin("Right Out", 1, 5);
  w.EndModule(top);

  enum { kIo, kCv, kOsc, kVca };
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
  io.pins = {ioPin("MIDI In", 1, midiIn, 2), ioPin("Left Out", 0, leftOut, 5), ioPin("Right Out", 0, rightOut, 5),
             ioPin("Spare", 2, 0, 5)};
  auto pin = [](int16_t index, const char* value) {
    Pin p;
    p.index = index;
    p.value = value;
    return p;
  };
  // MIDI In, Channel (2), MIDI Out, two inputs, two outputs, the fixes off.
  Module plugin{"VST Plugin", "Echo", {}, "Ctl_VST_Plugin"};
  plugin.pins = {pin(0, ""), pin(1, "1"), pin(2, ""),  pin(3, "0"), pin(3, "0"),
                 pin(4, ""), pin(4, ""),  pin(5, "0"), pin(6, "0"), pin(7, "0")};
  kit::VstPluginSpec fields;
  fields.library = EchoPluginLibrary();
  plugin.tail = [fields](kit::ProjectStreamWriter& out) { out.VstPluginFields(fields); };
  // Midi to CV: MIDI In, Channel, Bend Range, Gate, Pitch, Velocity,
  // Aftertouch, Mono Mode, Retrigger, Portamento Time, Mono Note Priority.
  std::vector<Module> modules = {
      io,
      {"Midi to CV", "CV", Values({"0", spec.cvChannel, "12", "", "", "", "", "1", "1", "0", "3"})},
      {"Oscillator", "Sine", Values({"5", "5", "0", "0", "0", "0", "0", "5", "1", "1"})},
      {"VCA", "VCA", Values({"0", "0", "", "2"})},
  };
  std::vector<Wire> wires = {
      {kIo, 0, kCv, 0},    // host MIDI -> the voice
      {kCv, 4, kOsc, 0},   // Pitch
      {kCv, 3, kVca, 1},   // Gate -> Volume
      {kOsc, 3, kVca, 0},  // sine -> Signal
      {kVca, 2, kIo, 1},   // -> Left Out
      {kVca, 2, kIo, 2},   // -> Right Out
  };
  if (spec.echo) {
    modules.push_back(plugin);
    wires.push_back({kIo, 0, modules.size() - 1, 0});  // host MIDI -> the plug-in
    wires.push_back({modules.size() - 1, 2, kCv, 0});  // the echo -> the voice
  }
  if (spec.midiInModule) {
    modules.push_back({"MIDI In", "In", Values({""})});
    wires.push_back({modules.size() - 1, 0, kCv, 0});
  }
  if (spec.sequencer) {
    modules.push_back(SequencerModule(VoicePattern()));
    wires.push_back({modules.size() - 1, 3, kCv, 0});
  }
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
