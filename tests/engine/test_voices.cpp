// Voices: polyphony marking and cloning, allocation, the sustain pedal,
// suspension of silent voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "VoiceFixture.h"
#include "engine/graph/ug_container.h"
#include "engine/modules/ug_adder.h"

using namespace tw::test;

TEST(Voices, BuildClonesTheNoteDrivenModulesAndSumsThemForTheMixer) {
  PolyGraph p(6);
  ASSERT_EQ(p.g.top->VoiceCount(), 6);
  EXPECT_TRUE(p.ns->IsPolyphonic());
  EXPECT_TRUE(p.osc->IsPolyphonic());
  EXPECT_FALSE(p.mix->IsPolyphonic());
  UPlug* in = p.mix->GetPlug(0);
  ASSERT_EQ(in->connections.size(), 1u);
  auto* adder = dynamic_cast<ug_adder*>(in->connections[0]->source->UG);
  ASSERT_NE(adder, nullptr);
  EXPECT_EQ(adder->m_inputs.Count(), 6);  // one oscillator per voice
  for (int v = 1; v < 6; ++v) {
    Voice* voice = p.g.top->VoiceAt(v);
    EXPECT_NE(voice->m_note_source, nullptr);
    EXPECT_NE(voice->m_note_source, static_cast<ug_notesource*>(p.ns));
    EXPECT_NE(voice->m_monitor, nullptr);
    EXPECT_FALSE(voice->Contains(p.mix));
  }
}

// Clones and the adders the build inserts reach their container both as
// its modules use it (notes, voices) and as the graph build does (adders,
// voice lookup, patch memory).
TEST(Voices, EveryModuleOfEveryVoiceKnowsItsContainerAndVoice) {
  PolyGraph p(4);
  ug_container* top = p.g.top.get();
  for (int v = 0; v < top->VoiceCount(); ++v) {
    Voice* voice = top->VoiceAt(v);
    ASSERT_FALSE(voice->m_modules.empty());
    for (ug_base* m : voice->m_modules) {
      EXPECT_EQ(m->GetParentContainer(), top) << m->GetModuleName() << " in voice " << v;
      EXPECT_EQ(m->GetModuleParent(), static_cast<ModuleParent*>(top)) << m->GetModuleName();
      EXPECT_EQ(m->GetVoice(), voice) << m->GetModuleName() << " in voice " << v;
    }
  }
  ug_base loose;
  EXPECT_EQ(loose.GetModuleParent(), nullptr);
  EXPECT_EQ(loose.GetVoice(), nullptr);
}

TEST(Voices, NoteOnAtSample37ReachesItsVoiceAtSample37) {
  PolyGraph p;
  p.Run();
  for (int k = 0; k < 3; ++k) {
    const uint32_t t = p.Now() + 128 + 37;
    p.Midi(t, 0x90, uint8_t(60 + k), 100);
    p.Run();
    auto ons = p.Notes(UET_NOTE_ON);
    ASSERT_EQ(ons.size(), size_t(k + 1));
    EXPECT_EQ(ons.back().time, t);
    EXPECT_EQ(ons.back().note, 60 + k);
    EXPECT_EQ(ons.back().velocity, 100);
  }
  // Each note took its own voice and its oscillator copy runs from the
  // note's sample on.
  auto ons = p.Notes(UET_NOTE_ON);
  EXPECT_NE(ons[0].voice, ons[1].voice);
  EXPECT_NE(ons[1].voice, ons[2].voice);
  EXPECT_NEAR(p.mix->last, 1.5f, 1e-6);
}

TEST(Voices, AllocationScenarios) {
  PolyGraph p(6);
  p.Run();
  uint32_t t = p.Now();
  // Six held notes fill six voices; the seventh takes the oldest note-on.
  for (int k = 0; k < 7; ++k) p.Midi(t + 10 * k, 0x90, uint8_t(60 + k), 90);
  p.Run();
  auto ons = p.Notes(UET_NOTE_ON);
  ASSERT_EQ(ons.size(), 7u);
  std::sort(ons.begin(), ons.end(), [](auto& a, auto& b) { return a.time < b.time; });
  std::set<int> voices;
  for (int k = 0; k < 6; ++k) voices.insert(ons[k].voice);
  EXPECT_EQ(voices.size(), 6u);
  EXPECT_EQ(ons[6].voice, ons[0].voice);

  // Replaying a held note steals its voice and plays on another one.
  p.ns->notes.clear();
  t = p.Now();
  p.Midi(t, 0x90, 61, 90);
  p.Run();
  auto steals = p.Notes(UET_NOTE_STEAL);
  ASSERT_EQ(steals.size(), 1u);
  EXPECT_EQ(steals[0].note, 61);
  EXPECT_EQ(steals[0].velocity, 64);
  auto replay = p.Notes(UET_NOTE_ON);
  ASSERT_EQ(replay.size(), 1u);
  EXPECT_EQ(replay[0].voice, steals[0].voice);  // the stolen voice was released last, all others are held
}

TEST(Voices, SustainPedalDefersNoteOffs) {
  PolyGraph p;
  p.Run();
  const uint32_t t = p.Now();
  p.Midi(t, 0x90, 60, 90);
  p.Midi(t + 5, 0xB0, 64, 127);
  p.Midi(t + 10, 0x80, 60, 0);
  p.Run();
  EXPECT_TRUE(p.Notes(UET_NOTE_OFF).empty());
  p.Midi(p.Now() + 20, 0xB0, 64, 0);
  p.Run();
  auto offs = p.Notes(UET_NOTE_OFF);
  ASSERT_EQ(offs.size(), 1u);
  EXPECT_EQ(offs[0].note, 60);
  EXPECT_EQ(offs[0].time, t + 512 + 20);
  p.Midi(p.Now(), 0xB0, 64, 0);  // a second pedal-up does nothing
  p.Run();
  EXPECT_EQ(p.Notes(UET_NOTE_OFF).size(), 1u);
}

TEST(Voices, ReleasedSilentVoicesAreSuspendedAndCostNothing) {
  PolyGraph p;
  p.Run(2048);  // unplayed voices fall silent and are suspended
  const int idle = p.g.master->ActiveCount();
  for (int v = 0; v < 6; ++v) EXPECT_TRUE(p.g.top->VoiceAt(v)->m_suspended) << "voice " << v;

  p.Midi(p.Now(), 0x90, 60, 90);
  p.Run();
  const int voice = p.Notes(UET_NOTE_ON)[0].voice;
  Voice* v = p.g.top->VoiceAt(voice);
  EXPECT_FALSE(v->m_suspended);
  EXPECT_GT(p.g.master->ActiveCount(), idle);

  p.Midi(p.Now() + 10, 0x80, 60, 0);
  p.Run(128);
  EXPECT_FALSE(v->m_suspended);  // released 10 samples before the block end... not yet
  p.Run(1024);
  EXPECT_TRUE(v->m_suspended);
  EXPECT_EQ(p.g.master->ActiveCount(), idle);
  // A suspended voice costs nothing: its oscillator copy is not called.
  ug_base* oscCopy = nullptr;
  for (ug_base* m : v->m_modules)
    if (dynamic_cast<Recorder*>(m)) oscCopy = m;
  ASSERT_NE(oscCopy, nullptr);
  const size_t calls = static_cast<Recorder*>(oscCopy)->pieces.size();
  p.Run(2048);
  EXPECT_EQ(static_cast<Recorder*>(oscCopy)->pieces.size(), calls);

  // The suspended voice is the first choice for the next note.
  p.ns->notes.clear();
  p.Midi(p.Now(), 0x90, 64, 90);
  p.Run();
  EXPECT_TRUE(p.g.top->VoiceAt(p.Notes(UET_NOTE_ON)[0].voice)->m_note == 64);
}

TEST(Voices, NoteZeroOnVoiceZeroDoesNotFreeTheVoice) {
  PolyGraph p;
  p.Run();
  p.Midi(p.Now(), 0x90, 0, 90);  // MIDI note 0, voice 0
  p.Run();
  p.Midi(p.Now(), 0x90, 64, 90);
  p.Run();
  auto ons = p.Notes(UET_NOTE_ON);
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[0].voice, 0);
  EXPECT_NE(ons[1].voice, 0);
  EXPECT_TRUE(p.Notes(UET_NOTE_STEAL).empty());
}

TEST(Voices, ModuleFedOnlyByControlsStaysSharedInVoiceZero) {
  Graph g;
  g.top->m_polyphony = 4;
  auto* ns = g.Add<TestNoteSource>();
  auto* lfo = g.Add<TestSource>();
  auto* osc = g.Add<Recorder>();
  auto* mix = g.Add<Mixer>();
  ug_base::ConnectPlugs(ns->GetPlug(2), osc->GetPlug(0));
  ug_base::ConnectPlugs(osc->GetPlug(1), mix->GetPlug(0));
  auto* shaper = g.Add<Recorder>();
  ug_base::ConnectPlugs(lfo->GetPlug(0), shaper->GetPlug(0));
  g.Start();
  EXPECT_FALSE(lfo->IsPolyphonic());
  EXPECT_FALSE(shaper->IsPolyphonic());
  for (int v = 1; v < g.top->VoiceCount(); ++v) EXPECT_FALSE(g.top->VoiceAt(v)->Contains(shaper));
}

namespace {
// A drum trigger: one voice per drum output, addressed directly.
class Drums : public ug_notesource {
public:
  Drums() { m_flags &= ~UGF_POLYPHONIC; }
  ug_base* Create() override { return new Drums; }
  bool WantsVoiceClones() override { return false; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    ug_notesource::ListPlugs(l);
    l.push_back(InterfaceObject::Audio(&a, DR_OUT, "Drum 1", "0"));
    l.push_back(InterfaceObject::Audio(&b, DR_OUT, "Drum 2", "0"));
  }
  void AssignOutputVoices() override {
    for (int k = 0; k < 2; ++k)
      for (connector* c : GetPlug(2 + k)->connections) c->destination->UG->SetVoiceDownstream(k + 1);
  }
  void NoteOn(int ch, int note, int vel) override {
    ug_notesource::NoteOn(ch, note, vel);
    hits.push_back(note);
  }
  float* a = nullptr;
  float* b = nullptr;
  std::vector<int> hits;
};
}  // namespace

TEST(Voices, DrumTriggerGetsOneVoicePerDrumOutput) {
  Graph g;
  auto* drums = g.Add<Drums>();
  auto* kick = g.Add<Recorder>();
  auto* snare = g.Add<Recorder>();
  auto* mix = g.Add<Mixer>();
  ug_base::ConnectPlugs(drums->GetPlug(2), kick->GetPlug(0));
  ug_base::ConnectPlugs(drums->GetPlug(3), snare->GetPlug(0));
  ug_base::ConnectPlugs(kick->GetPlug(1), mix->GetPlug(0));
  ug_base::ConnectPlugs(snare->GetPlug(1), mix->GetPlug(0));
  g.Start();
  ASSERT_EQ(g.top->VoiceCount(), 3);
  EXPECT_TRUE(g.top->VoiceAt(1)->Contains(kick));
  EXPECT_TRUE(g.top->VoiceAt(2)->Contains(snare));
  EXPECT_TRUE(kick->IsPolyphonic());
  EXPECT_FALSE(g.top->VoiceAt(0)->Contains(kick));
  for (int v = 1; v < 3; ++v) EXPECT_EQ(g.top->VoiceAt(v)->m_note_source, drums);
  g.master->ProcessSamples(512);
  EXPECT_EQ(g.top->NoteOn(g.master->m_clock, 9, 38, 100, 2), 2);
  EXPECT_EQ(g.top->NoteOn(g.master->m_clock, 9, 36, 100, 7), 0);  // beyond the last voice: voice 0
  g.master->ProcessSamples(64);
  EXPECT_EQ(drums->hits, (std::vector<int>{38, 36}));
}
