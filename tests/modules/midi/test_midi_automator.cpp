// The MIDI automator pair: controllers, RPN and NRPN data entry in; control
// and patch changes out as MIDI, on the automator's channel.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/modules/ug_control.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "modules/midi/ug_midi_automator.h"
#include "tests/engine/EngineFixture.h"
#include "tests/modules/midi/MidiFixture.h"

namespace {

// The kind of controller sits in the top byte of an id and its number in the low bits, so NRPN 300
// is kNrpn | 300.
constexpr int32_t kCc = 0x2000000, kRpn = 0x3000000, kNrpn = 0x4000000;

// The low four bits of status carry the channel, counted from 0: 0xB2 is a control change on MIDI
// channel 3.
int32_t Cc(int status, int controller, int value) {
  return PackMidi(uint8_t(status), uint8_t(controller), uint8_t(value));
}

using tw::test::MidiSink;
using tw::test::MidiSource;

// Records the id and value of each controller call that reaches the top container's patch manager;
// the tests read the log through AutomatorGraph::patches.
struct PatchManagerCalls : tw::IDspPatchManager {
  void OnMidiController(uint32_t, int32_t id, float x) override { calls.push_back({id, x}); }
  struct Call {
    int32_t id;
    float x;
  };
  std::vector<Call> calls;
};

// A control that logs the values it is given in taken, and reports whatever the test put in
// normalized as its current position.
class Knob : public ug_control {
public:
  ug_base* Create() override { return new Knob; }
  bool OnControllerValue(float x, uint64_t = 0) override {
    taken.push_back(x);
    return true;
  }
  float GetNormalizedValue() override { return normalized; }
  std::vector<float> taken;
  float normalized = 0.0f;
};

// An automator and its output in the top container, as the document side
// builds them: the automator's "MIDI Out" stands for the output's, which
// feeds a sink; a source feeds the automator's "MIDI In".
struct AutomatorGraph : tw::test::Graph {
  AutomatorGraph() {
    source = Add<MidiSource>();
    automator = Add<ug_midi_automator>();
    output = Add<ug_midi_automator_out>();
    sink = Add<MidiSink>();
    output->SetPartner(automator);
    // Set before the wires are made, so that connecting the automator's "MIDI Out" below can reach
    // the output's plug.
    automator->GetPlugByName("MIDI Out")->proxy = output->GetPlugByName("MIDI Out");
    top->SetMidiAutomation(automator, output);
    ug_base::ConnectPlugs(source->GetPlug(0), automator->GetPlugByName("MIDI In"));
    ug_base::ConnectPlugs(automator->GetPlugByName("MIDI Out"), sink->GetPlug(0));
    auto pm = std::make_unique<PatchManagerCalls>();
    // The container takes ownership on the next line, so this plain pointer is for reading the log
    // and must not be deleted.
    patches = pm.get();
    top->SetPatchManager(std::move(pm));
  }
  // A controller of 99 marks an NRPN knob and 101 an RPN knob, with the parameter number in nrpn;
  // for an ordinary controller such as 7 the tests pass 0 there. The ids are filled in before
  // MoveControl hands the knob to the container.
  Knob* AddKnob(int controller, int nrpn, float normalized = 0.0f) {
    Knob* k = Add<Knob>();
    k->m_controller = static_cast<int16_t>(controller);
    k->m_nrpn = static_cast<int16_t>(nrpn);
    k->normalized = normalized;
    top->MoveControl(k);
    return k;
  }
  // Sends messages at the start of the next block and runs it.
  void Play(const std::vector<int32_t>& messages) {
    // The messages share one time stamp, so their order in the vector is what puts a parameter
    // selection ahead of its data entry.
    const uint32_t t = master->m_clock;
    for (int32_t m : messages) source->out.Send(t, m);
    master->ProcessSamples(TwAudioMaster::GetBlockSize());
  }
  std::vector<int32_t> SentMessages() const {
    std::vector<int32_t> out;
    for (const auto& m : sink->got) out.push_back(m.message);
    return out;
  }

  MidiSource* source;
  ug_midi_automator* automator;
  ug_midi_automator_out* output;
  MidiSink* sink;
  PatchManagerCalls* patches;
};

}  // namespace

// A 14-bit value is MSB * 128 + LSB: 100 and 64 give 12864. The LSB of controller 7 arrives as
// controller 39, 32 higher, and is reported under 7. Parameter numbers are built the same way, so
// 1 and 2 select NRPN 130. Full scale is 127 * 128 = 16256, which is why 127 with 127 is limited
// to it.
TEST(MidiAutomatorIn, ControllersBecomeIdsAndFourteenBitValues) {
  struct Case {
    const char* what;
    std::vector<int32_t> messages;
    std::vector<std::pair<int32_t, int>> expected;  // id, 14-bit value
  };
  const Case cases[] = {
      {"MSB then its LSB, both as the MSB controller",
       {Cc(0xB0, 7, 100), Cc(0xB0, 39, 64)},
       {{kCc | 7, 12800}, {kCc | 7, 12864}}},
      {"controllers from 64 up are value << 7", {Cc(0xB0, 74, 127)}, {{kCc | 74, 16256}}},
      {"the top of a 14-bit pair is limited to 1.0",
       {Cc(0xB0, 1, 127), Cc(0xB0, 33, 127)},
       {{kCc | 1, 16256}, {kCc | 1, 16256}}},
      {"RPN data entry, then an NRPN forgets the RPN",
       {Cc(0xB0, 101, 0), Cc(0xB0, 100, 0), Cc(0xB0, 6, 2), Cc(0xB0, 99, 1), Cc(0xB0, 98, 2), Cc(0xB0, 6, 5)},
       {{kRpn | 0, 256}, {kNrpn | 130, 640}}},
      {"data entry LSB acts as data entry", {Cc(0xB0, 101, 0), Cc(0xB0, 100, 1), Cc(0xB0, 38, 3)}, {{kRpn | 1, 3}}},
      {"data entry without a selection is controller 6", {Cc(0xB0, 6, 1)}, {{kCc | 6, 128}}},
      {"other messages are ignored", {PackMidi(0x90, 60, 100), PackMidi(0xE0, 0, 64)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new graph for each case, since a parameter selection or an MSB left by one case would
    // change how the next is read.
    AutomatorGraph g;
    g.Start();
    g.Play(c.messages);
    // Stops here on a wrong count, so the loop below cannot index past the recorded calls.
    ASSERT_EQ(g.patches->calls.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(g.patches->calls[i].id, c.expected[i].first) << i;
      EXPECT_FLOAT_EQ(g.patches->calls[i].x, c.expected[i].second / 16256.0f) << i;
    }
  }
}

TEST(MidiAutomatorIn, TheChannelPinFiltersAndControlsTakeTheirControllerOnly) {
  AutomatorGraph g;
  Knob* volume = g.AddKnob(7, 0);
  Knob* nrpn5 = g.AddKnob(99, 5);
  Knob* nrpn6 = g.AddKnob(99, 6);
  Knob* rpn5 = g.AddKnob(101, 5);
  g.Start();
  g.automator->m_midi_in.channel = 2;  // MIDI channel 3
  g.Play({Cc(0xB0, 7, 127), Cc(0xB2, 7, 64)});
  // The message on channel 1 is dropped. The one on channel 3 arrives as 64 * 128 = 8192 of 16256,
  // about 0.504.
  EXPECT_EQ(volume->taken, (std::vector<float>{64 * 128 / 16256.0f}));
  g.Play({Cc(0xB2, 99, 0), Cc(0xB2, 98, 5), Cc(0xB2, 6, 127)});
  g.master->ProcessSamples(TwAudioMaster::GetBlockSize());  // the controls' events run
  EXPECT_EQ(nrpn5->taken, (std::vector<float>{1.0f}));
  EXPECT_TRUE(nrpn6->taken.empty());
  EXPECT_TRUE(rpn5->taken.empty()) << "an NRPN selection is not an RPN";
}

// The value is scaled by 16256 and split into seven-bit halves: 0.5 gives 8128, which is 63 * 128
// + 64. NRPN 300 is split the same way into 2 and 44. Channel -1 sends with status 0xB0, the first
// channel, and negative ids send nothing.
TEST(MidiAutomatorOut, ParameterChangesGoOutAsControllerMessages) {
  struct Case {
    const char* what;
    int32_t id;
    float value;
    int channel;  // the automator's "Channel" (-1 All)
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"NRPN 300 at 0.5",
       kNrpn | 300,
       0.5f,
       -1,
       {Cc(0xB0, 99, 2), Cc(0xB0, 98, 44), Cc(0xB0, 6, 63), Cc(0xB0, 38, 64)}},
      {"RPN 2 on channel 16",
       kRpn | 2,
       1.0f,
       15,
       {Cc(0xBF, 101, 0), Cc(0xBF, 100, 2), Cc(0xBF, 6, 127), Cc(0xBF, 38, 0)}},
      {"controller 10 sends MSB and LSB", kCc | 10, 0.5f, 0, {Cc(0xB0, 10, 63), Cc(0xB0, 42, 64)}},
      {"controller 74 sends only its MSB", kCc | 74, 1.0f, 3, {Cc(0xB3, 74, 127)}},
      {"no controller id", -1, 0.5f, -1, {}},
      {"waiting for MIDI learn", -2, 0.5f, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AutomatorGraph g;
    g.Start();
    g.automator->m_midi_in.channel = static_cast<int16_t>(c.channel);
    g.output->OnParameterChange(c.value, c.id, false);
    EXPECT_EQ(g.SentMessages(), c.expected);
    // The messages of one change share a time, so a receiver depends on their order. For the cases
    // that send nothing the loop body does not run, and front() is not called on an empty list.
    for (const auto& m : g.sink->got) EXPECT_EQ(m.time, g.sink->got.front().time);
  }
}

TEST(MidiAutomatorOut, PatchChangesAndLateMessagesAreHeldBack) {
  AutomatorGraph g;
  g.Start();
  // The last argument marks a change made by a patch change; such a value goes out when
  // m_send_all_on_patch_change is set.
  g.output->OnParameterChange(0.5f, kCc | 74, true);
  EXPECT_TRUE(g.sink->got.empty()) << "a value restored by a patch change";
  g.automator->m_send_all_on_patch_change = true;
  g.output->OnParameterChange(0.5f, kCc | 74, true);
  EXPECT_EQ(g.SentMessages(), (std::vector<int32_t>{Cc(0xB0, 74, 63)}));

  // Earlier than a message already sent: dropped.
  g.sink->got.clear();
  g.output->SendController(g.master->m_clock + 50, 74, 0, 1.0f);
  // This time is 30 samples before the one just sent, so the 0.0 is dropped and the 127 from the
  // first call is the only message left.
  g.output->SendController(g.master->m_clock + 20, 74, 0, 0.0f);
  EXPECT_EQ(g.SentMessages(), (std::vector<int32_t>{Cc(0xB0, 74, 127)}));

  // Without a wire from "MIDI Out" nothing is sent.
  AutomatorGraph unwired;
  // Cut before Start, so the graph starts with an output that feeds nothing.
  unwired.sink->GetPlug(0)->DisconnectAll();
  unwired.Start();
  unwired.output->OnParameterChange(1.0f, kCc | 7, false);
  EXPECT_TRUE(unwired.sink->got.empty());
}

// 0x20 is the smaller number but comes 160 samples after 0xFFFFFF80 once the 32-bit clock wraps. A
// plain less-than test would take the second message for a late one and drop it.
TEST(MidiAutomatorOut, SendingGoesOnAcrossTheClockWrap) {
  AutomatorGraph g;
  g.Start();
  g.output->SetClock(0xFFFFFF00u);
  g.output->SendController(0xFFFFFF80u, 74, 0, 1.0f);
  g.output->SetClock(0x10u);
  g.output->SendController(0x20u, 74, 0, 0.0f);
  EXPECT_EQ(g.SentMessages(), (std::vector<int32_t>{Cc(0xB0, 74, 127), Cc(0xB0, 74, 0)}));
}

TEST(MidiAutomatorOut, SendAllFollowsAProgramChangeByOneEngineBlock) {
  for (bool sendAll : {true, false}) {
    SCOPED_TRACE(sendAll);
    AutomatorGraph g;
    g.AddKnob(7, 0, 0.5f);
    g.AddKnob(99, 300, 1.0f);
    g.Start();
    g.automator->m_send_all_on_patch_change = sendAll;
    const uint32_t block = static_cast<uint32_t>(TwAudioMaster::GetBlockSize());
    // Lets the graph settle for two blocks and then empties the sink, so anything sent at start-up
    // is not counted.
    g.master->ProcessSamples(static_cast<int>(block) * 2);
    g.sink->got.clear();
    const uint32_t t = g.master->m_clock + 10;
    g.automator->QueueProgramChange(t, 3);
    // The messages are due at t + block, which is 10 samples into the second of these blocks, so
    // four blocks leave room to spare.
    for (int i = 0; i < 4; ++i) g.master->ProcessSamples(static_cast<int>(block));
    if (!sendAll) {
      EXPECT_TRUE(g.sink->got.empty());
      continue;
    }
    // The NRPN knob goes out first although it was added last. Its 1.0 becomes 127 and 0; the 0.5
    // of controller 7 becomes 63 and 64, with the LSB on controller 39.
    EXPECT_EQ(g.SentMessages(), (std::vector<int32_t>{Cc(0xB0, 99, 2), Cc(0xB0, 98, 44), Cc(0xB0, 6, 127),
                                                      Cc(0xB0, 38, 0), Cc(0xB0, 7, 63), Cc(0xB0, 39, 64)}));
    for (const auto& m : g.sink->got) EXPECT_EQ(m.time, t + block);
  }
}

// The registry is shared by the whole process, so the test empties it before registering and again
// at the end, to leave nothing behind for other tests.
TEST(ControlModules, TheAutomatorTypesAreCreatableOnceBound) {
  ModuleRegistry::ResetForTests();
  tw::RegisterModules();
  tw::RegisterModules();  // a second call changes nothing
  for (const char* id : {"MIDI Automator", "MIDI Automator Output"}) {
    Module_Info* t = ModuleRegistry::Instance().GetModuleInfo(id);
    ASSERT_NE(t, nullptr) << id;
    std::unique_ptr<ug_base> m(t->CreateDspObject());
    EXPECT_NE(m, nullptr) << id;
  }
  Module_Info* a = ModuleRegistry::Instance().GetModuleInfo("MIDI Automator");
  // Asserted rather than expected, because the next line reads plug 4, which exists only if there
  // are at least five.
  ASSERT_EQ(a->GetPlugCount(), 5);
  EXPECT_EQ(a->GetPlug(4)->name, "Send All On Patch Change");
  // Both bits of 0x140 must be set; comparing with the mask itself rejects a type that has just
  // one of them, while other flags are free to vary.
  EXPECT_EQ(a->GetFlags() & 0x140, 0x140);
  ModuleRegistry::ResetForTests();
}
