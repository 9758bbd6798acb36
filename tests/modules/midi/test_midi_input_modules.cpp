// "Controllers", "MIDI Filter", "MIDI In" and the small MIDI modules
// ("Trigger to MIDI", "MIDI Adder2", "KeyBoard", "MIDI Monitor").
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/midi/ControllerNames.h"
#include "modules/display/ConsoleLineRing.h"
#include "modules/Modules.h"
#include "modules/midi/MidiInputModules.h"
#include "modules/midi/SmallMidiModules.h"
#include "tests/engine/EngineFixture.h"
#include "tests/modules/midi/MidiFixture.h"

namespace {

using tw::test::ConsoleTwin;
using tw::test::MidiSink;
using tw::test::MidiSource;
using tw::test::Probe;
using tw::test::TestSource;

// The status byte lands in bits 0-7, d1 in bits 8-15 and d2 in bits 16-23. Msg(0x90, 60, 100) is
// 0x643C90, the same value as 0x90 | 60 << 8 | 100 << 16, so both spellings can be compared in the
// tests below.
int32_t Msg(int status, int d1, int d2 = 0) { return PackMidi(uint8_t(status), uint8_t(d1), uint8_t(d2)); }

struct MidiGraph : tw::test::Graph {
  MidiGraph() : tw::test::Graph(512) { source = Add<MidiSource>(); }
  // t is an absolute sample on the master clock, not an offset from now. Call this before running
  // past t; queueing alone is not relied on, so the destinations are woken as well.
  void Send(uint32_t t, int32_t message) {
    source->out.Send(t, message);
    source->out.plug->WakeDestinations();
  }
  // Steps in pieces of at most 512 samples and cuts the last one short so that the clock stops
  // exactly at t: from 512, RunTo(600) is one piece of 88. A t at or before the current clock does
  // nothing.
  void RunTo(uint32_t t) {
    while (master->m_clock < t) master->ProcessSamples(int(std::min<uint32_t>(512, t - master->m_clock)));
  }
  MidiSource* source;
};

TEST(Controllers, SelectedControllersPressureAndBendBecomeRampingOutputs) {
  MidiGraph g;
  auto* c = g.Add<ug_midi_controllers>();
  ug_base::ConnectPlugs(g.source->GetPlug(0), c->GetPlug(0));
  Probe* probes[6];
  // Plugs 6 to 11 are the outputs. Probe 0 reads pressure, probe 1 bend, and probes 2 to 5 the
  // controllers selected on plugs 2 to 5 in the same order.
  for (int i = 0; i < 6; ++i) {
    probes[i] = g.Add<Probe>();
    ug_base::ConnectPlugs(c->GetPlug(6 + i), probes[i]->GetPlug(0));
  }
  c->GetPlug(2)->ListValue() = 7;
  c->GetPlug(3)->ListValue() = 7;   // two selectors on one controller
  c->GetPlug(4)->ListValue() = -1;  // "<none>"
  c->GetPlug(5)->ListValue() = 74;
  g.Start();
  g.Send(1000, Msg(0xB0, 7, 64));
  g.Send(3000, Msg(0xB0, 39, 127));  // the LSB of 7
  g.Send(3000, Msg(0xB0, 74, 127));
  g.Send(3000, Msg(0xB0, 106, 5));  // 74 + 32 is no LSB above 63
  g.Send(5000, Msg(0xD0, 127));
  g.Send(5000, Msg(0xE0, 0, 64));
  g.Send(7000, Msg(0xE0, 0, 0));
  g.RunTo(9000);
  // A change takes 1/60 second to arrive, so the checks look 5 samples beyond the end of the ramp.
  // The 2000 samples between sends leave room for each ramp to finish.
  const int ramp = 44100 / 60;  // 735 samples
  // MSB 64 with no LSB yet is 64 << 7 = 8192. Full scale is 127 << 7 = 16256, so MSB 127 alone
  // already reaches 1.0.
  EXPECT_FLOAT_EQ(probes[2]->At(1000 + ramp + 5), 8192.0f / 16256.0f);
  // Halfway through the ramp the output should be near half of 0.504, about 0.25. An output that
  // jumped at once would fail the upper bound.
  EXPECT_GT(probes[2]->At(1000 + ramp / 2), 0.2f);
  EXPECT_LT(probes[2]->At(1000 + ramp / 2), 0.3f);
  EXPECT_FLOAT_EQ(probes[3]->At(1000 + ramp + 5), 8192.0f / 16256.0f);
  // Controller 39 is 7 + 32 and fills in the low 7 bits: 8192 + 127 = 8319. Both selectors on
  // controller 7 must follow it.
  EXPECT_FLOAT_EQ(probes[2]->At(3000 + ramp + 5), 8319.0f / 16256.0f);
  EXPECT_FLOAT_EQ(probes[3]->At(3000 + ramp + 5), 8319.0f / 16256.0f);
  EXPECT_FLOAT_EQ(probes[5]->At(3000 + ramp + 5), 1.0f);
  EXPECT_EQ(c->m_state->values[2], 0);
  EXPECT_FLOAT_EQ(probes[0]->At(5000 + ramp + 5), 1.0f);
  // Bend is centred on 64 << 7 = 8192, which gives 0. The later message with both data bytes 0
  // gives -1.
  EXPECT_FLOAT_EQ(probes[1]->At(5000 + ramp + 5), 0.0f);
  EXPECT_FLOAT_EQ(probes[1]->At(7000 + ramp + 5), -1.0f);
}

TEST(MidiFilter, PassesChannelsNotesAndVelocitiesWithinItsBounds) {
  struct Case {
    const char* what;
    int16_t chLo, chHi, noteLo, noteHi, velLo, velHi;
    int32_t message;
    bool passes;
  };
  const Case cases[] = {
      {"channel 2 only: channel nibble 1", 2, 2, 0, 127, 0, 127, Msg(0x91, 60, 100), true},
      {"channel 2 only: channel 1 dropped", 2, 2, 0, 127, 0, 127, Msg(0x90, 60, 100), false},
      {"system messages always pass", 2, 2, 0, 127, 0, 127, 0xF8, true},
      {"velocity 0 is tested as a note on", 1, 16, 0, 127, 1, 127, Msg(0x90, 60, 0), false},
      {"note offs are not velocity-tested", 1, 16, 0, 127, 100, 127, Msg(0x80, 60, 10), true},
      {"note below the range", 1, 16, 61, 127, 0, 127, Msg(0x80, 60, 10), false},
      {"note at the upper bound", 1, 16, 0, 60, 0, 127, Msg(0x90, 60, 10), true},
      {"other channel messages pass", 1, 16, 100, 101, 100, 101, Msg(0xB0, 7, 1), true},
  };
  // A fresh graph per case keeps the bounds and the recorded messages of one case out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MidiGraph g;
    auto* f = g.Add<ug_midi_filter>();
    auto* sink = g.Add<MidiSink>();
    ug_base::ConnectPlugs(g.source->GetPlug(0), f->GetPlug(0));
    ug_base::ConnectPlugs(f->GetPlug(1), sink->GetPlug(0));
    // Channel bounds count from 1 while the status nibble counts from 0, so a bound of 2 matches
    // status 0x91. Both ends of a range are inclusive.
    f->channel_lo = c.chLo, f->channel_hi = c.chHi, f->note_lo = c.noteLo, f->note_hi = c.noteHi;
    f->velocity_lo = c.velLo, f->velocity_hi = c.velHi;
    g.Start();
    g.Send(700, c.message);
    g.RunTo(1500);
    EXPECT_EQ(sink->got.size(), c.passes ? 1u : 0u);
    if (c.passes && !sink->got.empty()) {
      // The time is compared too: a message that passes must keep its sample, 700, and not move to
      // a block start.
      EXPECT_EQ(sink->got[0], (MidiSink::Msg{700, c.message}));
    }
  }
}

TEST(MidiIn, SendsHostMidiAtItsSampleInTimeOrderDropsActiveSensingAndNeverOverwrites) {
  MidiGraph g;
  auto* in = g.Add<ug_midi_in>();
  auto* sink = g.Add<MidiSink>();
  ug_base::ConnectPlugs(in->GetPlug(0), sink->GetPlug(0));
  g.Start();
  // Puts the clock at 1024, so the next piece covers 1024 to 1535. That makes 1000 late, 1100 due
  // in this piece and 1600 due in the following one.
  g.RunTo(1024);
  // The host's messages reach every "MIDI In" the way the plug-in object
  // hands them over; they leave in time order whatever order they came in
  // (those of one sample in the order they came).
  g.master->SendHostMidiToTaps(1600, Msg(0xE0, 0, 64));  // the next piece's
  g.master->SendHostMidiToTaps(1100, Msg(0x90, 60, 100));
  // Active sensing shares its sample with two notes, so the expected list also shows that dropping
  // it leaves their order alone.
  g.master->SendHostMidiToTaps(1100, 0xFE);
  g.master->SendHostMidiToTaps(1100, Msg(0x80, 60, 0));
  g.master->SendHostMidiToTaps(1000, Msg(0x80, 61, 0));  // late: at the piece start
  g.RunTo(1536);
  const std::vector<MidiSink::Msg> expected = {
      {1024, Msg(0x80, 61, 0)}, {1100, Msg(0x90, 60, 100)}, {1100, Msg(0x80, 60, 0)}};
  EXPECT_EQ(sink->got, expected);
  // The message for 1600 was handed over first, yet it has to wait in the queue through the
  // previous piece and leave here.
  g.RunTo(2048);
  ASSERT_EQ(sink->got.size(), 4u);
  EXPECT_EQ(sink->got.back(), (MidiSink::Msg{1600, Msg(0xE0, 0, 64)}));
  // A full queue keeps what is unread and counts what it gives up: the
  // latest of the values a later one makes moot, never the last value or
  // a note-off.
  sink->got.clear();
  const size_t capacity = in->Capacity();
  EXPECT_EQ(capacity, tw::HostEventCapacity(512));
  // Ten messages more than fit. The first capacity - 1 values stay, and the last slot ends up with
  // the newest, number capacity + 9.
  for (size_t i = 0; i < capacity + 10; ++i) in->QueueMessage(MidiEvent{int32_t(2000), 0, Msg(0xB0, 1, i & 127)});
  EXPECT_EQ(in->DroppedMessages(), 10u);
  // The note-off needs a slot as well, so one more controller value goes, number capacity - 2, and
  // the count becomes 11.
  in->QueueMessage(MidiEvent{int32_t(2000), 0, Msg(0x80, 60, 0)});
  EXPECT_EQ(in->DroppedMessages(), 11u);
  g.RunTo(2600);
  ASSERT_EQ(sink->got.size(), capacity);
  EXPECT_EQ(sink->got.front().message, Msg(0xB0, 1, 0));
  // Values 0 to capacity - 3 survive unbroken, followed by the newest value and then the note-off:
  // capacity - 2 + 1 + 1 fills the queue exactly. The masks repeat the wrap to 7 bits made when
  // queueing.
  EXPECT_EQ(sink->got[capacity - 3].message, Msg(0xB0, 1, int((capacity - 3) & 127)));
  EXPECT_EQ(sink->got[capacity - 2].message, Msg(0xB0, 1, int((capacity + 9) & 127)));
  EXPECT_EQ(sink->got.back().message, Msg(0x80, 60, 0));
  g.top->Close();
}

TEST(TriggerToMidi, NotesAtTheGateCrossings) {
  struct Case {
    const char* what;
    float pitch, velocity;
    int16_t scale;
    int note, vel;
  };
  // A signal of 1.0 is 10 V. Scale 0 is one octave per volt with 5 V at note 69. Scale 1 reads
  // frequency: 1 kHz is 69 + 12 x log2(1000 / 440) = 83.2, cut to 83. Velocity 0.5 x 127 = 63.5 is
  // cut to 63. Velocity 0 must become 1, because a note on with velocity 0 means note off.
  const Case cases[] = {
      {"5 V: note 69", 0.5f, 0.5f, 0, 69, 63},      {"6 V: note 81", 0.6f, 1.0f, 0, 81, 127},
      {"1 V/kHz: 1 kHz", 0.1f, 0.5f, 1, 83, 63},    {"1 V/kHz: 2 kHz", 0.2f, 0.5f, 1, 95, 63},
      {"1 V/kHz: 0 V", 0.0f, 0.5f, 1, 0, 63},       {"1 V/kHz: below 0 V", -0.3f, 0.5f, 1, 0, 63},
      {"velocity 0 sends 1", 0.5f, 0.0f, 0, 69, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MidiGraph g;
    auto* gate = g.Add<TestSource>();
    auto* pitch = g.Add<TestSource>();
    auto* vel = g.Add<TestSource>();
    auto* cv = g.Add<ug_cv_midi>();
    auto* sink = g.Add<MidiSink>();
    ug_base::ConnectPlugs(gate->GetPlug(0), cv->GetPlug(0));
    ug_base::ConnectPlugs(pitch->GetPlug(0), cv->GetPlug(1));
    ug_base::ConnectPlugs(vel->GetPlug(0), cv->GetPlug(2));
    ug_base::ConnectPlugs(cv->GetPlug(4), sink->GetPlug(0));
    cv->GetPlug(3)->ListValue() = -1;  // "All" sends on channel 1
    cv->GetPlug(5)->ListValue() = c.scale;
    pitch->value = c.pitch;
    vel->value = c.velocity;
    g.Start();
    g.RunTo(512);
    // The gate goes high and low inside one block.
    gate->GetPlug(0)->TransmitState(512, ST_RUN);
    // Stopping at 600 and again at 700 splits the block there, so that the new gate value starts
    // exactly on those samples. The module has to report the crossing samples themselves, not the
    // block start at 512.
    g.RunTo(600);
    gate->value = 1.0f;
    g.RunTo(700);
    gate->value = 0.0f;
    g.RunTo(1024);
    ASSERT_EQ(sink->got.size(), 2u);
    EXPECT_EQ(sink->got[0], (MidiSink::Msg{600, 0x90 | c.note << 8 | c.vel << 16}));
    // The note-off repeats the note number sent at the note on and carries a fixed release
    // velocity of 64, whatever the velocity input holds.
    EXPECT_EQ(sink->got[1], (MidiSink::Msg{700, 0x80 | c.note << 8 | 64 << 16}));
  }
}

TEST(MidiAdder2, MergesEveryLineIntoItsInput) {
  // The engine creates the merging module itself when a second line reaches a MIDI input, so the
  // modules are registered before anything is connected.
  tw::RegisterModules();
  MidiGraph g;
  auto* other = g.Add<MidiSource>();
  auto* sink = g.Add<MidiSink>();
  ug_base::ConnectPlugs(g.source->GetPlug(0), sink->GetPlug(0));
  ug_base::ConnectPlugs(other->GetPlug(0), sink->GetPlug(0));  // the engine inserts "MIDI Adder2"
  // Two lines were connected but the sink sees one. Its source must be the inserted module, which
  // now holds both lines.
  ASSERT_EQ(sink->GetPlug(0)->connections.size(), 1u);
  EXPECT_NE(dynamic_cast<ug_adder_midi*>(sink->GetPlug(0)->connections.front()->source->UG), nullptr);
  g.Start();
  g.Send(600, Msg(0x90, 60, 1));
  // MidiGraph::Send drives its own source alone, so the second source is sent to and woken by
  // hand.
  other->out.Send(601, Msg(0x91, 61, 2));
  other->out.plug->WakeDestinations();
  g.RunTo(1024);
  const std::vector<MidiSink::Msg> expected = {{600, Msg(0x90, 60, 1)}, {601, Msg(0x91, 61, 2)}};
  EXPECT_EQ(sink->got, expected);
}

TEST(KeyBoard, KeysBecomeNotesOnItsChannel) {
  MidiGraph g;
  auto* kb = g.Add<ug_midi_keyboard>();
  auto* sink = g.Add<MidiSink>();
  ug_base::ConnectPlugs(kb->GetPlug(1), sink->GetPlug(0));
  // The list value is the channel nibble itself: 15 gives status 0x9F and 0x8F, the channel shown
  // to users as 16.
  kb->GetPlug(0)->ListValue() = 15;  // "16"
  g.Start();
  g.RunTo(512);
  // Notification 3 is key down and 4 is key up. Both arrive between blocks, so both notes leave at
  // 512, the start of the next one, in the order they were made.
  kb->HandleNotification(3, 60);
  kb->HandleNotification(4, 60);
  g.RunTo(1024);
  const std::vector<MidiSink::Msg> expected = {{512, 0x9F | 60 << 8 | 90 << 16}, {512, 0x8F | 60 << 8 | 64 << 16}};
  EXPECT_EQ(sink->got, expected);
  // More keys than the pending ring holds in one block are dropped and counted.
  for (int i = 0; i < ug_midi_keyboard::kPending + 3; ++i) kb->HandleNotification(3, i);
  // The run to 1024 emptied the ring, so kPending keys fit and exactly 3 are lost. Nothing runs in
  // between, which would free slots.
  EXPECT_EQ(kb->DroppedKeys(), 3);
}

TEST(MidiMonitor, PrintsEachMessageToItsConsole) {
  // Must come before formatting a controller message, whose text includes a name such as "7 -
  // Volume".
  BuildControllerNameList();
  const struct {
    int32_t message;
    const char* text;
  } cases[] = {
      {Msg(0x90, 60, 100), "C 1Note On  ( 60,100)\n"},
      {Msg(0x9F, 60, 0), "C16Note Off ( 60,  0)\n"},
      {Msg(0xE0, 0, 0), "C 1Bender (-64)\n"},
      {0xF8, "CLOCK\n"},
      {0xFA, "CLOCK - Start\n"},
      {Msg(0xC0, 0), "C 1Prg change (  1)\n"},
      {Msg(0xB0, 7, 100), "C 1Cntlr: 7 - Volume (100)\n"},
      {Msg(0xD2, 5), "C 3Channel Pressure (  5)\n"},
      {Msg(0xA0, 5, 1), "C 1Pattern (5)\n"},
      {0xF2 | 1 << 8, "SYSTEM (1f2)\n"},
  };
  for (const auto& c : cases) {
    char line[96];
    // Displayed numbers differ from the raw bytes: channels and programs count from 1, bend is
    // shown around 0, so data 0 prints -64, and a note on with velocity 0 prints as Note Off.
    ug_midi_monitor::FormatMessage(c.message, line, sizeof line);
    EXPECT_STREQ(line, c.text);
  }
  MidiGraph g;
  ConsoleTwin twin;
  auto* mon = g.Add<ug_midi_monitor>();
  // Attached before Start so that the "Sound ON" line printed at the start is captured too.
  mon->SetDocument(&twin);
  ug_base::ConnectPlugs(g.source->GetPlug(0), mon->GetPlug(0));
  g.Start();
  g.Send(600, Msg(0x90, 60, 100));
  g.RunTo(1024);
  const std::vector<std::string> expected = {"Sound ON\n", "C 1Note On  ( 60,100)\n"};
  EXPECT_EQ(twin.Take(), expected);
  // twin is declared after g and so is destroyed before it. Detaching here keeps the monitor from
  // holding a pointer to a dead console while the graph is torn down.
  mon->SetDocument(nullptr);
}

}  // namespace
