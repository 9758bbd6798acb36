// Host MIDI takes effect at its own sample whatever order the host gives it
// in: in one list, in several lists before one call, or across calls (an
// event waiting for a later sample of the cycle, then an earlier one given
// with the next call). A delta past the host's cycle is held to the cycle's
// last sample and a negative one to the call's start, so no event holds
// another back for longer than one host block.
//
// Each case is played through the plug-in's entry by a small host and
// compared with a render of the same events given in order, each at the
// sample it must play at; the note's first sound must come as long after
// the note as it does for a lone note. The projects: the instrument demo
// (its "MIDI In" module; a pitch bend shows where a stray event played), the
// fixture gate plug-in hosted in a project (it counts the events it gets out
// of time order or outside their call, and its output rises at the note's
// own sample), and Kars hosted the same way.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/hosting/Ctl_VST_Plugin.h"
#include "project/app/doc/CContainer.h"
#include "tests/kit/BuiltPlugins.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/HostedPluginProject.h"
#include "tests/tw_vst/blocks/BlockRender.h"
#include "tests/tw_vst/demo/SubtractiveInstrumentProject.h"

namespace tw::test {
namespace {

constexpr float kRate = 44100.0f;
constexpr int kFrames = 4096;

struct HostEvent {
  int32_t delta;
  uint8_t bytes[3];
};
using EventList = std::vector<HostEvent>;
using CallEvents = std::vector<EventList>;  // the lists given before one call

struct Feed {
  int blockSize;                  // told with effSetBlockSize
  int callFrames;                 // the length of every process call
  std::vector<CallEvents> calls;  // what the host gives before each call
};

struct Output {
  std::vector<float> left;
  long misplaced = -1;  // the gate's count of events out of order or outside their call
};

Ctl_VST_Plugin* Hosted(DocPlugin& p) {
  for (CDocOb* d : p.Project()->GetTopModule()->GetChildren())
    if (auto* m = dynamic_cast<Ctl_VST_Plugin*>(d)) return m;
  return nullptr;
}

Output Render(const std::vector<uint8_t>& project, const Feed& feed, bool gate) {
  std::srand(1);  // Kars draws its noise from the C library's generator
  DocPlugin p(project);
  p.Resume(kRate, feed.blockSize);
  std::vector<float> left(kFrames), right(kFrames), silence(size_t(feed.callFrames), 0.0f);
  float* inputs[2] = {silence.data(), silence.data()};
  platform::vst2::VstEventBlock block(64, 0);
  for (int pos = 0, call = 0; pos < kFrames; pos += feed.callFrames, ++call) {
    if (size_t(call) < feed.calls.size()) {
      for (const EventList& list : feed.calls[size_t(call)]) {
        block.clear();
        for (const HostEvent& e : list) block.addMidi(e.delta, e.bytes[0], e.bytes[1], e.bytes[2]);
        p.Dispatch(effProcessEvents, 0, 0, block.events());
      }
    }
    float* outputs[2] = {&left[size_t(pos)], &right[size_t(pos)]};
    p.effect->processReplacing(p.effect, inputs, outputs, feed.callFrames);
  }
  Output out{left};
  if (gate) {
    AEffect* fx = Hosted(p) ? Hosted(p)->Wrapper().effect() : nullptr;
    if (fx) out.misplaced = long(fx->dispatcher(fx, effVendorSpecific, 12, 0, nullptr, 0.0f));
  }
  return out;
}

// The same events, each given with the call that holds its sample, in
// order and with a delta inside the call.
struct Placed {
  int64_t sample;
  uint8_t bytes[3];
};

Feed InOrder(int blockSize, int callFrames, const std::vector<Placed>& events) {
  Feed f{blockSize, callFrames, {}};
  for (const Placed& e : events) {
    const size_t call = size_t(e.sample / callFrames);
    if (f.calls.size() <= call) f.calls.resize(call + 1, CallEvents{EventList{}});
    f.calls[call][0].push_back({int32_t(e.sample % callFrames), {e.bytes[0], e.bytes[1], e.bytes[2]}});
  }
  return f;
}

constexpr uint8_t kOn[3] = {0x90, 60, 100};
constexpr uint8_t kOnAgain[3] = {0x90, 60, 90};
constexpr uint8_t kOff[3] = {0x80, 60, 0};
constexpr uint8_t kBend[3] = {0xE0, 0, 0x60};  // the stray event: where it plays is heard

HostEvent At(int32_t delta, const uint8_t (&m)[3]) { return {delta, {m[0], m[1], m[2]}}; }
Placed PlacedAt(int64_t sample, const uint8_t (&m)[3]) { return {sample, {m[0], m[1], m[2]}}; }

struct Case {
  std::string name;
  Feed given;
  std::vector<Placed> placed;  // where each event must play
  int64_t note;                // the sample of the first note-on
};

std::vector<Case> Cases() {
  std::vector<Case> list;
  // Block size 512, calls of 512: a delta past the call in call 1 is held
  // to sample 511; the note of call 2 plays at 512.
  for (int32_t far : {600, 100000, 1 << 24, INT32_MAX})
    list.push_back({"bend at " + std::to_string(far) + " in call 1, note in call 2",
                    {512, 512, {{{At(far, kBend)}}, {{At(0, kOn)}}}},
                    {PlacedAt(511, kBend), PlacedAt(512, kOn)},
                    512});
  list.push_back({"one list, a far bend before the note",
                  {512, 512, {{{At(100000, kBend), At(0, kOn)}}}},
                  {PlacedAt(0, kOn), PlacedAt(511, kBend)},
                  0});
  list.push_back({"negative deltas play at the call's start",
                  {512, 512, {{}, {{At(300, kBend), At(INT32_MIN, kOff), At(-20, kOn)}}}},
                  {PlacedAt(512, kOff), PlacedAt(512, kOn), PlacedAt(812, kBend)},
                  512});
  list.push_back({"two lists before one call, the later event first",
                  {512, 512, {{{At(400, kBend)}, {At(100, kOn)}}}},
                  {PlacedAt(100, kOn), PlacedAt(400, kBend)},
                  100});
  // A cycle of 1024 in calls of 512: an event for the second call waits,
  // and the second call brings an earlier one.
  list.push_back({"an event waiting for the cycle's second call, then an earlier one",
                  {1024, 512, {{{At(900, kBend)}}, {{At(0, kOn)}}}},
                  {PlacedAt(512, kOn), PlacedAt(900, kBend)},
                  512});
  list.push_back({"a note-off and a note-on at one sample keep their order",
                  {512, 512, {{{At(0, kOn)}}, {{At(5000, kBend), At(511, kOff), At(511, kOnAgain)}}}},
                  {PlacedAt(0, kOn), PlacedAt(1023, kBend), PlacedAt(1023, kOff), PlacedAt(1023, kOnAgain)},
                  0});
  // Calls longer than the block size told: the longest call is the cycle.
  list.push_back({"calls of 1024 with a block size of 512",
                  {512, 1024, {{}, {{At(1000, kBend), At(10, kOn)}}}},
                  {PlacedAt(1034, kOn), PlacedAt(2024, kBend)},
                  1034});
  return list;
}

struct Project {
  std::string name;
  std::vector<uint8_t> bytes;
  bool gate = false;
};

std::vector<Project> Projects() {
  std::vector<Project> list = {{"instrument demo", SubtractiveInstrumentProject()}};
  HostedPluginSpec gate;
  gate.inputs = 2;
  gate.outputs = 2;
  gate.plugin.library = BuiltPlugin("vst2test_gate.so");
  if (std::filesystem::exists(gate.plugin.library))
    list.push_back({"hosted gate", HostedPluginProject(gate), true});
  else
    ADD_FAILURE() << "the fixture plug-in is not built: " << gate.plugin.library;
  if (std::filesystem::exists(kKarsLibrary)) list.push_back({"hosted Kars", HostedPluginProject(HostedKars())});
  return list;
}

TEST(HostEventOrder, EveryEventPlaysAtItsOwnSampleWhateverOrderTheHostGivesIt) {
  for (const Project& project : Projects()) {
    // How long after its note-on a lone note first sounds.
    const Output lone = Render(project.bytes, InOrder(512, 512, {PlacedAt(0, kOn)}), project.gate);
    const int64_t onset = FirstSound(lone.left);
    ASSERT_GE(onset, 0) << project.name << ": a lone note is silent";
    for (const Case& c : Cases()) {
      SCOPED_TRACE(project.name + ", " + c.name);
      const Output got = Render(project.bytes, c.given, project.gate);
      const Output want = Render(project.bytes, InOrder(c.given.blockSize, c.given.callFrames, c.placed), false);
      EXPECT_EQ(FirstSound(got.left), c.note + onset);
      const Difference d = Compare(got.left, want.left);
      EXPECT_EQ(d.first, -1) << "differs from the events in order from sample " << d.first;
      if (project.gate) {
        EXPECT_EQ(got.misplaced, 0) << "events out of order or outside their call";
      }
    }
  }
}

}  // namespace
}  // namespace tw::test
