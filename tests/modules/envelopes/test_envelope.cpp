#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graph/DocumentLink.h"
#include "modules/envelopes/ug_envelope.h"
#include "tests/engine/VoiceFixture.h"
#include "tests/modules/envelopes/EnvelopeGainFixture.h"

namespace {

using tw::EnvelopeSegmentBlock;
using tw::EnvelopeSegmentRecord;
using tw::test::Graph;
using tw::test::env::ApplyDefaults;
using tw::test::env::Feed;
using tw::test::env::FnSource;
using tw::test::env::Tap;
using tw::test::env::TapOutput;

// Increment per sample of a rate input at `volts`: a full-scale move lasts
// 2^((1200 V - 8000) / 1200) seconds.
double Increment(double volts, double rate) { return 1.0 / (std::pow(2.0, (1200.0 * volts - 8000.0) / 1200.0) * rate); }

void Render(Graph& g, int samples) {
  for (int done = 0; done < samples; done += 512) g.master->ProcessSamples(std::min(512, samples - done));
}

// First index from `from` whose sample equals v exactly, or -1.
int FindExact(const std::vector<float>& s, float v, int from = 0) {
  for (int i = from; i < static_cast<int>(s.size()); ++i)
    if (s[static_cast<size_t>(i)] == v) return i;
  return -1;
}

// The values at which the output's slope changes (segment ends; a move
// that starts from a hold is not one; the short last step of a segment
// belongs to its end), and the value it ends on.
std::vector<float> Corners(const std::vector<float>& s, size_t from = 1) {
  std::vector<float> c;
  size_t last = 0;
  double prev = 0.0;
  for (size_t i = from; i < s.size(); ++i) {
    const double d = static_cast<double>(s[i]) - s[i - 1];
    if (std::fabs(d - prev) > 1e-5 && std::fabs(prev) > 1e-5) {
      if (!c.empty() && last + 1 == i - 1) c.pop_back();
      c.push_back(s[i - 1]);
      last = i - 1;
    }
    prev = d;
  }
  if (!s.empty() && (c.empty() || std::fabs(prev) > 1e-5)) c.push_back(s.back());
  return c;
}

// An ADSR whose gate comes from a source (static unless running), its
// other inputs from their value texts.
struct AdsrGraph {
  AdsrGraph(float rate, float gate, bool gateRuns, const char* attack = "0", const char* decay = "5",
            const char* sustain = "7", const char* release = "4")
      : g(512, rate) {
    env = g.Add<ug_adsr>();
    gateSrc = Feed(g, env, 0, gate, gateRuns);
    env->GetPlug(1)->SetDefaultText(attack);
    env->GetPlug(2)->SetDefaultText(decay);
    env->GetPlug(3)->SetDefaultText(sustain);
    env->GetPlug(4)->SetDefaultText(release);
    ApplyDefaults(env);
    tap = TapOutput(g, env, 6);
  }
  Graph g;
  ug_adsr* env;
  FnSource* gateSrc;
  Tap* tap;
};

TEST(Envelope, AttackAndDecayTimesFollowTheRateVoltage) {
  struct Case {
    float rate;
    const char* attack;
    double volts;
  } cases[] = {{44100, "0", 0}, {44100, "1", 1}, {44100, "5", 5}, {48000, "0", 0}, {48000, "5", 5}};
  for (const Case& c : cases) {
    AdsrGraph a(c.rate, 1.0f, false, c.attack);
    const double inc = Increment(c.volts, c.rate);
    const int attack = static_cast<int>(1.0 / inc);
    const int decay = static_cast<int>(0.3 / Increment(5, c.rate));
    a.g.Start();
    Render(a.g, attack + decay + 1000);
    const auto& s = a.tap->samples;
    EXPECT_NEAR(s[0], inc, inc * 1e-3) << c.attack << " V at " << c.rate;
    EXPECT_NEAR(s[static_cast<size_t>(attack / 2)], (attack / 2 + 1) * inc, 1e-4);
    const int top = FindExact(s, 1.0f);
    EXPECT_NEAR(top + 1, attack, 1) << c.attack << " V at " << c.rate;
    const int sustained = FindExact(s, 0.7f, top);
    EXPECT_NEAR(sustained - top, decay, 1) << c.attack << " V at " << c.rate;
    EXPECT_EQ(s.back(), 0.7f);
  }
  // The ends of the segment-time range: a full-scale move takes 9.84 ms at
  // 0 V and 10.08 s at 10 V.
  EXPECT_NEAR(1.0 / Increment(0, 1.0), 0.00984, 1e-5);
  EXPECT_NEAR(1.0 / Increment(10, 1.0), 10.08, 1e-2);
}

TEST(Envelope, StaticGateFallReleasesToExactZeroThenSleeps) {
  AdsrGraph a(44100, 1.0f, false);
  a.g.Start();
  Render(a.g, 6000);  // attack and decay done: holding 0.7
  EXPECT_TRUE(a.env->sleeping);
  const uint32_t fall = a.g.master->m_clock;
  a.gateSrc->StepTo(fall, 0.0f);
  const int release = static_cast<int>(0.7 / Increment(4, 44100));
  Render(a.g, release + 1000);
  const auto& s = a.tap->samples;
  EXPECT_NEAR(s[fall], 0.7 - Increment(4, 44100), 1e-6);  // continues from the held level
  const int zero = FindExact(s, 0.0f, static_cast<int>(fall));
  EXPECT_NEAR(zero - static_cast<int>(fall) + 1, release, 1);
  for (size_t i = static_cast<size_t>(zero); i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f) << i;
  EXPECT_TRUE(a.env->sleeping);
  ASSERT_FALSE(a.tap->states.empty());
  EXPECT_EQ(a.tap->states.back().second, ST_STATIC);
}

TEST(Envelope, RunningGateActsAtItsExactSample) {
  // High for [0, 200): the fall during the attack goes straight to the
  // release, from the level reached.
  AdsrGraph a(44100, 0.0f, true, "5");
  a.gateSrc->fn = [](uint32_t t) { return t < 200 ? 1.0f : 0.0f; };
  a.g.Start();
  Render(a.g, 2000);
  const auto& s = a.tap->samples;
  const double up = Increment(5, 44100), down = Increment(4, 44100);
  EXPECT_NEAR(s[199], 200 * up, 1e-6);
  EXPECT_NEAR(s[200], s[199] - down, 1e-6);
  const int zero = FindExact(s, 0.0f, 200);
  EXPECT_NEAR(zero - 200 + 1, static_cast<int>(s[199] / down), 1);
}

TEST(Envelope, RisingGateDuringReleaseRestartsFromThePresentLevel) {
  AdsrGraph a(44100, 0.0f, true);
  a.gateSrc->fn = [](uint32_t t) { return t < 1000 || t >= 1300 ? 1.0f : 0.0f; };
  a.g.Start();
  Render(a.g, 1400);
  const auto& s = a.tap->samples;
  EXPECT_LT(s[1299], s[1000]);  // released
  EXPECT_GT(s[1299], 0.5f);
  EXPECT_NEAR(s[1300], s[1299] + Increment(0, 44100), 1e-5);  // attack again, no jump to 0
}

// A note source whose voice steals reach its envelopes, as the note
// sources of the container do.
class StealingKeys : public ug_notesource {
public:
  ug_base* Create() override { return new StealingKeys; }
  void Steal(uint32_t time) {
    for (ug_base* e : m_envelopes) e->AddEvent(e->MakeEvent(time, UET_NOTE_STEAL), true);
  }
};

TEST(Envelope, NoteStealRampsLinearlyToZeroAndIgnoresTheGateFall) {
  struct Case {
    const char* sustain;
    float level;
    int samples;
  } cases[] = {{"10", 1.0f, 14}, {"7", 0.7f, 15}};
  for (const Case& c : cases) {
    AdsrGraph a(44100, 1.0f, false, "0", "0", c.sustain);
    auto* keys = a.g.Add<StealingKeys>();
    a.g.Start();
    ASSERT_EQ(keys->m_envelopes.size(), 1u);
    EXPECT_EQ(keys->m_envelopes[0], a.env);
    Render(a.g, 2048);
    ASSERT_EQ(a.tap->samples.back(), c.level);
    const uint32_t t = a.g.master->m_clock + 10;
    keys->Steal(t);
    Render(a.g, 512);
    const auto& s = a.tap->samples;
    EXPECT_EQ(s[t - 1], c.level);
    EXPECT_FLOAT_EQ(s[t], c.level - c.level * 0.06666667f);
    EXPECT_EQ(FindExact(s, 0.0f, static_cast<int>(t)) - static_cast<int>(t) + 1, c.samples) << c.sustain;
    // The gate's fall is ignored; its next rise starts the attack again.
    a.gateSrc->StepTo(a.g.master->m_clock, 0.0f);
    Render(a.g, 512);
    EXPECT_EQ(a.tap->samples.back(), 0.0f);
    const uint32_t rise = a.g.master->m_clock;
    a.gateSrc->StepTo(rise, 1.0f);
    Render(a.g, 512);
    EXPECT_NEAR(a.tap->samples[rise], Increment(0, 44100), 1e-6);
  }
}

TEST(Envelope, RunningOverallLevelScalesEverySample) {
  AdsrGraph a(44100, 1.0f, false);
  a.env->GetPlug(5)->DisconnectAll();  // in place of the hidden setter
  auto* ov = Feed(a.g, a.env, 5, 0.0f, true);
  ov->fn = [](uint32_t t) { return 0.5f + 0.25f * std::sin(t * 0.01f); };
  a.g.Start();
  Render(a.g, 6000);
  const auto& s = a.tap->samples;
  for (uint32_t t : {10u, 200u}) EXPECT_NEAR(s[t], (t + 1) * Increment(0, 44100) * ov->fn(t), 1e-5) << t;
  for (uint32_t t = 5500; t < 6000; ++t) ASSERT_FLOAT_EQ(s[t], 0.7f * ov->fn(t)) << t;  // sustain hold
  EXPECT_FALSE(a.env->sleeping);
}

TEST(Envelope, RunningRateMovesLikeTheSameStaticRate) {
  AdsrGraph fixed(44100, 1.0f, false, "1");
  AdsrGraph running(44100, 1.0f, false);
  // Replace the hidden "Attack" setter by a running source at 1 V.
  running.env->GetPlug(1)->DisconnectAll();
  Feed(running.g, running.env, 1, 0.1f, true);
  fixed.g.Start();
  running.g.Start();
  Render(fixed.g, 2000);
  Render(running.g, 2000);
  // The running rate ends its segment on the sample after the target is
  // passed (the next segment recomputes it), so compare the peaks.
  auto peak = [](const std::vector<float>& v) { return std::max_element(v.begin(), v.end()) - v.begin(); };
  EXPECT_NEAR(peak(fixed.tap->samples), peak(running.tap->samples), 1);
  EXPECT_GT(peak(fixed.tap->samples), 800);
  EXPECT_NEAR(running.tap->samples[100], fixed.tap->samples[100], 1e-5);
}

TEST(Envelope, EachVoiceShapesItsOwnNote) {
  // Note source gate -> ADSR (cloned per voice) -> a mixer that sums the
  // voices.
  Graph g(512, 44100);
  g.top->m_polyphony = 4;
  auto* ns = g.Add<tw::test::TestNoteSource>();
  auto* env = g.Add<ug_adsr>();
  auto* mix = g.Add<tw::test::Mixer>();
  ug_base::ConnectPlugs(ns->GetPlug(2), env->GetPlug(0));
  ug_base::ConnectPlugs(env->GetPlug(6), mix->GetPlug(0));
  ApplyDefaults(env);
  ns->GetPlug(1)->SetDefaultText("-1");
  g.Start();
  auto midi = [&](uint32_t t, uint8_t status, uint8_t note) {
    ns->QueueMidiEvent(t, PackMidi(status, note, 100), ns->GetPlug(0));
  };
  midi(10, 0x90, 60);
  midi(300, 0x90, 64);
  Render(g, 8192);
  EXPECT_NEAR(mix->last, 1.4f, 1e-5);  // two voices at the 7 V sustain
  ASSERT_GE(g.top->VoiceCount(), 2);
  for (int v = 0; v < 2; ++v) {
    Voice* voice = g.top->VoiceAt(v);
    ASSERT_NE(voice->m_note_source, nullptr);
    ASSERT_EQ(voice->m_note_source->m_envelopes.size(), 1u) << v;
    EXPECT_TRUE(voice->Contains(voice->m_note_source->m_envelopes[0])) << v;
  }
  midi(g.master->m_clock, 0x80, 60);
  Render(g, 8192);
  EXPECT_NEAR(mix->last, 0.7f, 1e-5);  // one released to 0, one held
}

// "8 Stage Env" with fast rates (0 V for even segments, 1 V for odd ones,
// so that neighbouring segments differ in slope) and the given sustain and
// end segments.
struct StageGraph {
  StageGraph(const char* sus, const char* end) : g(512, 44100) {
    env = g.Add<ug_8_stage>();
    gate = Feed(g, env, 0, 1.0f);
    for (int i = 0; i < 8; ++i) env->GetPlug(2 * i + 1)->SetDefaultText(i % 2 ? "1" : "0");
    env->GetPlug(19)->SetDefaultText(sus);
    env->GetPlug(20)->SetDefaultText(end);
    ApplyDefaults(env);
    tap = TapOutput(g, env, 18);
  }
  Graph g;
  ug_8_stage* env;
  FnSource* gate;
  Tap* tap;
};

TEST(EightStageEnvelope, SegmentsRunUpToTheEndAndHoldAtTheSustain) {
  // Levels (defaults): 10, 6, 8, 2, 0 ... V.
  struct Case {
    const char* sus;
    const char* end;
    std::vector<float> held;      // corners while the gate is high
    std::vector<float> released;  // corners after the gate fell
  } cases[] = {
      {"2", "4", {1.0f, 0.6f, 0.8f}, {0.2f, 0.0f}},
      {"10", "4", {1.0f, 0.6f, 0.8f, 0.2f, 0.0f}, {0.0f}},  // "None": no hold
      {"0", "4", {1.0f}, {0.6f, 0.8f, 0.2f, 0.0f}},
      {"2", "2", {1.0f, 0.6f, 0.0f}, {0.0f}},                 // a sustain at the end never holds
      {"2", "0", {0.0f}, {0.0f}},                             // segment 0 is the final segment
      {"-3", "100", {1.0f, 0.6f, 0.8f, 0.2f, 0.0f}, {0.0f}},  // out-of-range indices stay safe
  };
  for (const Case& c : cases) {
    StageGraph s(c.sus, c.end);
    s.g.Start();
    Render(s.g, 6000);
    EXPECT_EQ(Corners(s.tap->samples), c.held) << c.sus << " " << c.end;
    const size_t fall = s.g.master->m_clock;
    s.gate->StepTo(static_cast<uint32_t>(fall), 0.0f);
    Render(s.g, 6000);
    EXPECT_EQ(Corners(s.tap->samples, fall), c.released) << c.sus << " " << c.end;
  }
}

// The document twin of "Multistage Env" as the DSP side sees it.
class TableDoc : public tw::IDspDocument, public tw::IEnvelopeSegmentSource {
public:
  int GetPinCount() const override { return 0; }
  tw::DocPin GetPin(int) const override { return {}; }
  int32_t GetMessageHandle() const override { return 0; }
  std::string GetTitle() const override { return "Multistage Env"; }
  bool PlugsFromModule() const override { return true; }
  TwAudioMaster* GetAudioMaster() override { return nullptr; }
  EnvelopeSegmentBlock* CurrentSegmentBlock() override { return current; }

  // A new block with the records (the trailing record is added).
  EnvelopeSegmentBlock* Make(std::vector<EnvelopeSegmentRecord> r) {
    r.push_back({0.0f, 0.0f, EnvelopeSegmentRecord::END});
    tables.push_back(std::move(r));
    auto b = std::make_unique<EnvelopeSegmentBlock>();
    b->records = tables.back().data();
    b->count = static_cast<int32_t>(tables.back().size());
    blocks.push_back(std::move(b));
    return current = blocks.back().get();
  }
  EnvelopeSegmentBlock* current = nullptr;
  std::vector<std::vector<EnvelopeSegmentRecord>> tables;
  std::vector<std::unique_ptr<EnvelopeSegmentBlock>> blocks;
};

struct MsGraph {
  explicit MsGraph(std::vector<EnvelopeSegmentRecord> r) : g(512, 44100) {
    first = doc.Make(std::move(r));
    env = g.Add<ug_envelope_ms>();
    env->SetDocument(&doc);
    gate = Feed(g, env, 0, 1.0f);
    ApplyDefaults(env);
    tap = TapOutput(g, env, 2);
  }
  ~MsGraph() { g.top.reset(); }  // the graph goes before its document
  TableDoc doc;
  Graph g;
  EnvelopeSegmentBlock* first;
  ug_envelope_ms* env;
  FnSource* gate;
  Tap* tap;
};

const int32_t kPlain = EnvelopeSegmentRecord::PLAIN, kSus = EnvelopeSegmentRecord::SUSTAIN,
              kEnd = EnvelopeSegmentRecord::END;

TEST(MultistageEnvelope, RunsItsTableHoldsAtTheSustainRecordAndEndsOnGateFall) {
  MsGraph m({{0.5f, 100.0f, kPlain}, {1.0f, 50.0f, kSus}, {0.0f, 10.0f, kEnd}});
  m.g.Start();
  EXPECT_EQ(m.first->refcount.load(), 1);
  Render(m.g, 2048);
  const auto& s = m.tap->samples;
  // 0.5 at 100/s: 220 samples; 0.5 more at 50/s: 441 samples.
  EXPECT_EQ(FindExact(s, 0.5f), 219);
  EXPECT_NEAR(FindExact(s, 1.0f), 219 + 441, 1);
  EXPECT_EQ(Corners(s), (std::vector<float>{0.5f, 1.0f}));
  const uint32_t fall = m.g.master->m_clock;
  m.gate->StepTo(fall, 0.0f);
  Render(m.g, 5000);
  EXPECT_NEAR(FindExact(s, 0.0f, static_cast<int>(fall)) - static_cast<int>(fall) + 1, 4410, 1);
  EXPECT_TRUE(m.env->sleeping);
}

TEST(MultistageEnvelope, WithoutSustainItRunsThroughAndHoldsTheEndLevel) {
  MsGraph m({{0.5f, 100.0f, kPlain}, {1.0f, 50.0f, kPlain}, {0.25f, 100.0f, kEnd}});
  m.g.Start();
  Render(m.g, 2048);
  EXPECT_EQ(Corners(m.tap->samples), (std::vector<float>{0.5f, 1.0f, 0.25f}));
  EXPECT_TRUE(m.env->sleeping);

  // A fall during the first segment jumps to the end record's segment.
  MsGraph early({{0.5f, 100.0f, kPlain}, {1.0f, 100.0f, kPlain}, {0.25f, 50.0f, kEnd}});
  early.gate->fn = [](uint32_t t) { return t < 100 ? 1.0f : 0.0f; };
  early.gate->Run();
  early.g.Start();
  Render(early.g, 2048);
  EXPECT_EQ(Corners(early.tap->samples), (std::vector<float>{early.tap->samples[99], 0.25f}));
  EXPECT_NEAR(early.tap->samples[99], 100 * 100.0 / 44100, 1e-5);
}

TEST(MultistageEnvelope, EditedSustainLevelGlidesAndTablesAreCounted) {
  MsGraph m({{1.0f, 1000.0f, kSus}, {0.0f, 10.0f, kEnd}});
  m.g.Start();
  Render(m.g, 1024);
  ASSERT_EQ(m.tap->samples.back(), 1.0f);
  EnvelopeSegmentBlock* second = m.doc.Make({{0.5f, 50.0f, kSus}, {0.0f, 10.0f, kEnd}});
  const uint32_t t = m.g.master->m_clock;
  m.env->AddEvent(m.env->MakeEvent(t, UET_UI_NOTIFY, ug_envelope_ms::kSegmentsChanged), true);
  Render(m.g, 1024);
  const auto& s = m.tap->samples;
  EXPECT_NEAR(s[t], 1.0 - 50.0 / 44100, 1e-6);  // glides, no jump
  EXPECT_NEAR(FindExact(s, 0.5f, static_cast<int>(t)) - static_cast<int>(t) + 1, 441, 1);
  EXPECT_EQ(m.first->refcount.load(), 0);
  EXPECT_EQ(second->refcount.load(), 1);

  // A table without an end record is refused: the one in use stays.
  EnvelopeSegmentBlock* bad = m.doc.Make({});
  m.doc.tables.back().back().kind = kPlain;
  m.env->AddEvent(m.env->MakeEvent(m.g.master->m_clock, UET_UI_NOTIFY, ug_envelope_ms::kSegmentsChanged), true);
  Render(m.g, 512);
  EXPECT_EQ(bad->refcount.load(), 0);
  EXPECT_EQ(second->refcount.load(), 1);
  EXPECT_EQ(m.tap->samples.back(), 0.5f);
}

}  // namespace
