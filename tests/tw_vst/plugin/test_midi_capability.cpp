// What the plug-in tells a scanning host about MIDI follows the project:
// a MIDI input pin on the top module, or a "MIDI In" module inside it (fed
// from the host's MIDI), makes it answer 1 to "receiveVstMidiEvent" and
// "receiveVstEvents"; a project with neither answers -1. The synth flag
// comes from the project's flags and the pins from the top module's audio
// plugs, whatever the MIDI.
#include <gtest/gtest.h>

#include <vector>

#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tests/tw_vst/demo/SubtractiveInstrumentProject.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace {

using tw::test::DocPlugin;

// A project whose top module has a MIDI output and no MIDI input: a
// slider's "MIDI Out" wired to the top module's "MIDI Out" pin.
std::vector<uint8_t> MidiOutOnlyProject() {
  using namespace tw::test::synth_detail;
  const int32_t rect[4] = {10, 10, 60, 80};
  std::vector<Module> modules = {tw::test::synth_detail::Slider("Level", 5.0, "0", "10", rect),
                                 {"VCA", "Amp", Values({"5", "0", "", "2"})}};
  const std::vector<Wire> wires = {{0, 6, 1, 1}, {1, 2, 2, 0}, {1, 2, 2, 1}, {0, 2, 2, 2}};
  tw::test::StereoExtras extras;
  extras.midiOutput = true;
  return tw::test::StereoProject("TwMo", "Midi Out", std::move(modules), wires, 1, {}, nullptr, extras);
}

TEST(MidiCapability, CanDoFlagsAndPinsFollowTheProject) {
  struct Case {
    const char* what;
    std::vector<uint8_t> project;
    int receives;  // canDo "receiveVstMidiEvent" and "receiveVstEvents"
    int sends;     // canDo "sendVstMidiEvent"
    bool synth;
    int inputs, outputs;
  } cases[] = {
      {"top MIDI pin", tw::test::PassThroughProject(), 1, 1, false, 2, 2},
      {"MIDI In inside, no top MIDI pin", tw::test::SubtractiveProject(), 1, -1, false, 0, 2},
      {"the synth demo", tw::test::SubtractiveInstrumentProject(), 1, -1, true, 0, 2},
      {"MIDI out only", MidiOutOnlyProject(), -1, 1, false, 0, 2},
      {"no MIDI", tw::test::SynthProject(), -1, -1, false, 0, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocPlugin p(c.project);
    ASSERT_NE(p.effect, nullptr);
    char receive[] = "receiveVstMidiEvent", events[] = "receiveVstEvents", send[] = "sendVstMidiEvent";
    EXPECT_EQ(p.Dispatch(effCanDo, 0, 0, receive), c.receives);
    EXPECT_EQ(p.Dispatch(effCanDo, 0, 0, events), c.receives);
    EXPECT_EQ(p.Dispatch(effCanDo, 0, 0, send), c.sends);
    EXPECT_EQ((p.effect->flags & effFlagsIsSynth) != 0, c.synth);
    EXPECT_EQ(p.effect->numInputs, c.inputs);
    EXPECT_EQ(p.effect->numOutputs, c.outputs);
  }
}

// A project that takes MIDI only through its "MIDI In" module plays the
// notes the host sends: the instrument demo sounds from its first note-on.
TEST(MidiCapability, TheInstrumentDemoPlaysTheHostsNotes) {
  DocPlugin p(tw::test::SubtractiveInstrumentProject());
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 256);
  std::vector<float> left(256), right(256);
  float* outs[2] = {left.data(), right.data()};
  float* ins[1] = {nullptr};
  auto energy = [&](int blocks) {
    double e = 0;
    for (int b = 0; b < blocks; ++b) {
      p.effect->processReplacing(p.effect, ins, outs, 256);
      for (float x : left) e += double(x) * x;
    }
    return e;
  };
  EXPECT_EQ(energy(20), 0.0) << "silent before a note";
  tw::test::HostEvents on({tw::test::Midi(0, 0x90, 57, 100), tw::test::Midi(0, 0x90, 60, 100)});
  p.Dispatch(effProcessEvents, 0, 0, on.get());
  EXPECT_GT(energy(40), 1e-3) << "the held chord sounds";
}

}  // namespace
