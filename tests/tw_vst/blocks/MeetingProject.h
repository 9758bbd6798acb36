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
#include "tests/tw_vst/HostedPluginProject.h"
#include "tests/tw_vst/StepSequencerProject.h"

namespace tw::test {

inline std::string EchoPluginLibrary() { return BuiltPlugin("vst2test_gate.so"); }

// What meets at the voice besides the host's own MIDI (MeetingProject()
// is the echo alone, the voice on channel 1).
struct MeetingSpec {
  bool echo = true;             // the hosted plug-in's echo of channel 2 (as channel 1) reaches the voice
  bool midiInModule = false;    // a "MIDI In" module (the host's MIDI, sent from its run)
  bool sequencer = false;       // a "Step Sequencer" playing its own notes
  const char* cvChannel = "0";  // the voice's channel: 0 to 15, -1 all
};

inline std::vector<uint8_t> MeetingProject(const MeetingSpec& spec = {}) {
  using synth_detail::Values;
  enum { kIo, kPlugin, kCv, kOsc, kVca, kFirstSource };
  HostedPluginSpec p;
  p.uniqueId = "TwMe";
  p.inputs = 2;
  p.outputs = 2;
  p.plugin.library = EchoPluginLibrary();
  p.channel = "1";  // channel 2, handed to the plug-in as channel 1
  p.pluginToOutputs = false;
  // Midi to CV: MIDI In, Channel, Bend Range, Gate, Pitch, Velocity,
  // Aftertouch, Mono Mode, Retrigger, Portamento Time, Mono Note Priority.
  p.extraModules = {
      {"Midi to CV", "CV", Values({"0", spec.cvChannel, "12", "", "", "", "", "1", "1", "0", "3"})},
      {"Oscillator", "Sine", Values({"5", "5", "0", "0", "0", "0", "0", "5", "1", "1"})},
      {"VCA", "VCA", Values({"0", "0", "", "2"})},
  };
  p.extraWires = {
      {kIo, 2, kCv, 0},    // host MIDI -> the voice
      {kCv, 4, kOsc, 0},   // Pitch
      {kCv, 3, kVca, 1},   // Gate -> Volume
      {kOsc, 3, kVca, 0},  // sine -> Signal
      {kVca, 2, kIo, 3},   // -> Left Out
      {kVca, 2, kIo, 4},   // -> Right Out
  };
  if (spec.echo) p.extraWires.push_back({kPlugin, 2, kCv, 0});  // the echo -> the voice
  size_t next = kFirstSource;
  if (spec.midiInModule) {
    p.extraModules.push_back({"MIDI In", "In", Values({""})});
    p.extraWires.push_back({next++, 0, kCv, 0});
  }
  if (spec.sequencer) {
    p.extraModules.push_back(SequencerModule(VoicePattern()));
    p.extraWires.push_back({next++, 3, kCv, 0});
  }
  return HostedPluginProject(p);
}

}  // namespace tw::test
