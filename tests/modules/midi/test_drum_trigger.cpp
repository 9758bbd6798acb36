// "Drum Trigger": notes to drums, one voice per connected drum, trigger
// pulses of at least 20 ms, and the hi-hat decay.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "modules/midi/ug_drum_trigger.h"
#include "tests/engine/EngineFixture.h"
#include "tests/modules/midi/MidiFixture.h"

namespace {

using tw::test::MidiSource;
using tw::test::Probe;

// The values index kTriggerPin and the triggers array and are compared with what DrumOf returns.
// kUser2 to kUser4 continue from 11, so they are 12, 13 and 14, the last entries of the fifteen.
enum { kKick = 0, kSnare = 1, kHiHat = 2, kTom1 = 4, kTom2 = 5, kCrash = 8, kUser1 = 11, kUser2, kUser3, kUser4 };
// Trigger pin of each drum.
constexpr int kTriggerPin[15] = {5, 7, 9, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 36, 38};

// Wires a MIDI source to the drum module and a probe to the trigger pin of each drum listed in
// `connected`. A drum that is not listed keeps a null entry in triggers, so a test must list a
// drum before it reads that probe.
struct DrumGraph : tw::test::Graph {
  explicit DrumGraph(std::vector<int> connected = {kKick, kSnare, kHiHat, kUser1}) : tw::test::Graph(512) {
    source = Add<MidiSource>();
    drums = Add<ug_drum_trigger>();
    ug_base::ConnectPlugs(source->GetPlug(0), drums->GetPlug(0));
    for (int d : connected) {
      Probe* p = Add<Probe>();
      ug_base::ConnectPlugs(drums->GetPlug(kTriggerPin[d]), p->GetPlug(0));
      triggers[d] = p;
    }
    hihatDecay = Add<Probe>();
    ug_base::ConnectPlugs(drums->GetPlug(11), hihatDecay->GetPlug(0));
    // Default decay inputs: 5 V, 3.5 V, 2.5 V.
    drums->GetPlug(2)->SetDefaultText("5");
    // The hi-hat test expects a tenth of these voltages: note 46 gives 0.5 from pin 2, note 44
    // gives 0.35 from pin 3 and note 42 gives 0.25 from pin 4.
    drums->GetPlug(3)->SetDefaultText("3.5");
    drums->GetPlug(4)->SetDefaultText("2.5");
  }
  // Here t is an absolute sample clock, not an offset into the block, so send before RunTo has
  // passed it.
  void Send(uint32_t t, int status, int d1, int d2) {
    source->out.Send(t, PackMidi(uint8_t(status), uint8_t(d1), uint8_t(d2)));
    source->out.plug->WakeDestinations();
  }
  // Asks for at most 512 samples at a time and shortens the last request: at clock 2560 with t =
  // 3000 it asks for 440. If the clock has already reached t, nothing runs.
  void RunTo(uint32_t t) {
    while (master->m_clock < t) master->ProcessSamples(int(std::min<uint32_t>(512, t - master->m_clock)));
  }
  MidiSource* source;
  ug_drum_trigger* drums;
  Probe* triggers[15] = {};
  Probe* hihatDecay;
};

// Pins 32 to 35 hold the notes of user drums 1 to 4. Notes 0 and 3 select user drums 1 and 4
// although no pin is set to them, and a note that belongs to no drum gives -1.
TEST(DrumTrigger, NotesMapToTheirDrums) {
  DrumGraph g;
  g.drums->GetPlug(32)->ListValue() = 62;
  g.drums->GetPlug(33)->ListValue() = 64;
  g.drums->GetPlug(34)->ListValue() = 70;
  g.drums->GetPlug(35)->ListValue() = 37;
  g.Start();
  const struct {
    int note, drum;
  } cases[] = {{35, kKick},  {36, kKick},  {38, kSnare}, {40, kSnare}, {41, kTom1},  {43, kTom1},
               {45, kTom1},  {47, kTom2},  {48, kTom2},  {49, kCrash}, {57, kCrash}, {42, kHiHat},
               {44, kHiHat}, {46, kHiHat}, {62, kUser1}, {64, kUser2}, {70, kUser3}, {37, kUser4},
               {0, kUser1},  {3, kUser4},  {58, -1},     {100, -1}};
  for (const auto& c : cases) EXPECT_EQ(g.drums->DrumOf(c.note), c.drum) << c.note;
  // A user note takes its note from a fixed drum.
  g.drums->GetPlug(32)->ListValue() = 36;
  EXPECT_EQ(g.drums->DrumOf(36), kUser1);
  EXPECT_EQ(g.drums->DrumOf(35), kKick);
}

TEST(DrumTrigger, EachConnectedDrumHasAVoiceOfItsOwn) {
  DrumGraph g({kKick, kHiHat});
  g.Start();
  EXPECT_EQ(g.drums->VoiceOfDrum(kKick), 1);
  EXPECT_EQ(g.drums->VoiceOfDrum(kSnare), -1);
  EXPECT_EQ(g.drums->VoiceOfDrum(kHiHat), 2);
  EXPECT_EQ(g.top->VoiceCount(), 3);
  // A drum that feeds nothing ignores its notes.
  g.Send(1000, 0x99, 38, 100);
  g.Send(1000, 0x99, 36, 100);
  g.RunTo(3000);
  Probe* kick = nullptr;
  // The probe itself must be among the modules of voice 1, the voice reported for the kick; if it
  // is not, kick stays null and the assertion stops the test before it is read.
  for (ug_base* m : g.top->VoiceAt(1)->m_modules)
    if (m == g.triggers[kKick]) kick = g.triggers[kKick];
  ASSERT_NE(kick, nullptr);
  EXPECT_EQ(kick->At(1003), 1.0f);
}

TEST(DrumTrigger, PulsesLastAtLeastTwentyMilliseconds) {
  DrumGraph g;
  g.Start();
  const uint32_t pulse = 882;  // 20 ms at 44.1 kHz
  Probe* kick = g.triggers[kKick];
  // A note on and its note off at once: 0 for three samples, then 1.0 for 20 ms.
  g.Send(1000, 0x99, 36, 100);
  g.Send(1001, 0x89, 36, 0);
  g.RunTo(4000);
  EXPECT_EQ(kick->At(1002), 0.0f);
  EXPECT_EQ(kick->At(1003), 1.0f);
  // The 882 samples count from the note on and include the three low ones, so the pulse is high
  // from 1003 to 1881 and low again at 1882.
  EXPECT_EQ(kick->At(1000 + pulse - 1), 1.0f);
  EXPECT_EQ(kick->At(1000 + pulse), 0.0f);
  // A second hit within 20 ms drops for three samples and holds 20 ms more.
  g.Send(5000, 0x99, 36, 100);
  g.Send(5010, 0x89, 36, 0);
  g.Send(5400, 0x99, 36, 100);
  g.Send(5410, 0x89, 36, 0);
  g.RunTo(8000);
  EXPECT_EQ(kick->At(5400), 0.0f);
  EXPECT_EQ(kick->At(5403), 1.0f);
  // The first hit alone would have ended at 5882. At 5892 the trigger is still high, because the
  // end now counts from the second hit: 5400 + 882 = 6282.
  EXPECT_EQ(kick->At(5000 + pulse + 10), 1.0f) << "the first hit's release is dropped";
  EXPECT_EQ(kick->At(5400 + pulse - 1), 1.0f);
  EXPECT_EQ(kick->At(5400 + pulse), 0.0f);
}

// Three notes play one drum and differ in the decay they choose. Note 42 comes back at the end to
// show that the long decay of note 46 does not stick.
TEST(DrumTrigger, TheHiHatDecayFollowsWhichNotePlayedIt) {
  DrumGraph g;
  g.Start();
  const struct {
    int note;
    float decay;
  } cases[] = {{42, 0.25f}, {44, 0.35f}, {46, 0.5f}, {42, 0.25f}};
  uint32_t t = 1000;
  for (const auto& c : cases) {
    g.Send(t, 0x99, c.note, 100);
    g.Send(t + 100, 0x89, c.note, 0);
    g.RunTo(t + 2000);
    EXPECT_FLOAT_EQ(g.drums->HiHatDecay(), c.decay) << c.note;
    EXPECT_FLOAT_EQ(g.hihatDecay->At(t + 5), c.decay) << c.note;
    t += 2000;
  }
}

}  // namespace
