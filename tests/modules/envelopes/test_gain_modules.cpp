/*
 * Checks the gain tables and the pan, cross-fade, VCA and clipper modules by their output, and the
 * gain and envelope types by their registered plug lists. The sound tests build a small graph per
 * case through GainGraph: constant sources feed the inputs, a tap records the output, and one late
 * sample is compared with a value computed from a formula in the test. Most of them run a case
 * twice, with the control static and then running, because both must lead to the same gain. The
 * last tests leave the sound aside: they compare registry entries with literal rows, then run
 * modules whose trailing plugs were removed.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graph/LookupTable.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "modules/envelopes/GainCurves.h"
#include "modules/envelopes/ug_envelope.h"
#include "modules/envelopes/ug_pan.h"
#include "modules/envelopes/ug_vca.h"
#include "tests/modules/envelopes/EnvelopeGainFixture.h"

namespace {

using tw::test::Graph;
using tw::test::env::ApplyDefaults;
using tw::test::env::Feed;
using tw::test::env::Tap;
using tw::test::env::TapOutput;

const double kPi = 3.14159265358979323846;

// A module with one input fed by a constant source that either runs or
// stays static, the rest from value texts; the output read after a while.
template <class M>
struct GainGraph {
  GainGraph() : g(512, 44100) { m = g.Add<M>(); }
  void Set(int plug, const std::string& text) { m->GetPlug(plug)->SetDefaultText(text); }
  // Signals hold a tenth of the voltage, so 5 V is fed as 0.5 and full volume, 10 V, as 1.0.
  // Expected values in the tests are in sample units, hence factors such as 0.5 for a 5 V input.
  void FeedVolts(int plug, double volts, bool running) { Feed(g, m, plug, static_cast<float>(volts / 10), running); }
  // Starts the graph and returns the output sample after 600 samples
  // (and that of a second output, when given, in second).
  float Output(int plug, int secondPlug = -1, float* second = nullptr) {
    // Set and FeedVolts calls belong before this point, since the graph is started below. A second
    // plug also needs a non-null second, which is written without a check. Only the first tap goes
    // into taps, so taps[0] is the one for plug.
    ApplyDefaults(m);
    Tap* t = TapOutput(g, m, plug);
    taps.push_back(t);
    Tap* t2 = secondPlug >= 0 ? TapOutput(g, m, secondPlug) : nullptr;
    g.Start();
    // 600 samples reach past the first 512-sample host block, so the sample read at index 599
    // comes from the second block, after any work done only at the start.
    g.master->ProcessSamples(600);
    if (t2) *second = t2->samples[599];
    return t->samples[599];
  }
  Graph g;
  M* m;
  std::vector<Tap*> taps;
};

// Index 512 stands for full scale, so index 256 is half. For Db at 10 the exponent (10/512 - 1) *
// 3.8888888 is about -3.81, below the knee at -3.5; the part beyond it counts double, giving
// -4.13, and half of that as a power of ten is about 0.0087. Entry 0 is exactly 0 although the
// same formula would give about 0.007 there, so zero volume is true silence.
TEST(GainCurves, TablesHoldTheirGoldenValuesAndAreShared) {
  struct Case {
    tw::GainCurve curve;
    int i;
    double want;
  } cases[] = {
      {tw::GainCurve::EqualPower, 128, 0.5},
      {tw::GainCurve::SinEqualPower, 256, std::sqrt(0.5)},
      {tw::GainCurve::SinEqualPower, 512, 1.0},
      {tw::GainCurve::Db, 0, 0.0},
      {tw::GainCurve::Db, 512, 1.0},
      {tw::GainCurve::Db, 256, std::pow(10.0, -0.5 * 3.8888888 / 2)},
      {tw::GainCurve::Db, 10, std::pow(10.0, (((10 / 512.0 - 1) * 3.8888888 + 3.5) * 2 - 3.5) / 2)},
      {tw::GainCurve::DbOld, 0, 0.0},
      {tw::GainCurve::DbOld, 512, 1.0},
      {tw::GainCurve::DbOld, 256, std::pow(10.0, -2.5)},
      {tw::GainCurve::DbOld, 100, std::pow(10.0, ((100 * 0.09765625 - 50 + 40) * 3 - 40) / 10)},
      {tw::GainCurve::TruncExp, 0, 0.0},
      {tw::GainCurve::TruncExp, 512, 1.0},
  };
  Graph g;
  auto* a = g.Add<ug_vca>();
  auto* b = g.Add<ug_pan>();
  for (const Case& c : cases) {
    // The table asked for through the VCA must be the same object when asked for through the pan,
    // so a change to its contents would reach both modules.
    ULookup* t = tw::GetGainCurve(a, c.curve);
    ASSERT_TRUE(t->filled);
    ASSERT_EQ(t->size, 514);
    // The tolerance is relative for the larger values, with a small absolute part so that the
    // entries expected to be 0 can still be compared.
    EXPECT_NEAR(t->GetValue(c.i), c.want, std::fabs(c.want) * 1e-6 + 1e-9) << static_cast<int>(c.curve) << " " << c.i;
    EXPECT_EQ(tw::GetGainCurve(b, c.curve), t);  // one table for every module
    EXPECT_EQ(t->key, -1);
  }
}

// The left share is 0.5 - pan/10 and the right share is the rest; law 0 uses the shares as they
// are, law 2 their square roots. At 2.5 V under law 0 the shares are 0.25 and 0.75, and a volume
// of 5 V scales both by 10 to the power -0.972, about 0.107. At -2.5 V under law 2 the left gain
// is the root of 0.75.
TEST(Pan, GainsFollowPositionFadeLawAndVolumeOnStaticAndRunningPaths) {
  struct Case {
    const char* law;
    double pan;  // volts
    double volume;
    double left, right;
  } cases[] = {
      {"0", 0, 10, 0.5, 0.5},
      {"1", 0, 10, std::sin(kPi / 4), std::sin(kPi / 4)},
      {"2", 0, 10, std::sqrt(0.5), std::sqrt(0.5)},
      {"1", -5, 10, 1, 0},
      {"1", 5, 10, 0, 1},
      {"2", -2.5, 10, std::sqrt(0.75), std::sqrt(0.25)},
      {"0", 2.5, 5, 0.25 * std::pow(10.0, -0.5 * 3.8888888 / 2), 0.75 * std::pow(10.0, -0.5 * 3.8888888 / 2)},
      {"0", 0, 12, 0.5 * std::pow(10.0, 0.2 * 3.8888888 / 2), 0.5 * std::pow(10.0, 0.2 * 3.8888888 / 2)},
  };
  for (const Case& c : cases) {
    for (bool running : {false, true}) {
      GainGraph<ug_pan> p;
      p.Set(ug_pan::kFadeLaw, c.law);
      p.FeedVolts(ug_pan::kInput, 5, true);
      p.FeedVolts(ug_pan::kPan, c.pan, running);
      p.FeedVolts(ug_pan::kVolume, c.volume, running);
      float r = 0.0f;
      const float l = p.Output(ug_pan::kLeftOut, ug_pan::kRightOut, &r);
      EXPECT_NEAR(l, 0.5 * c.left, 1e-4) << c.law << " " << c.pan << " " << c.volume << " running " << running;
      EXPECT_NEAR(r, 0.5 * c.right, 1e-4) << c.law << " " << c.pan << " " << c.volume << " running " << running;
    }
  }
  // Volume 12 V lifts the centred output about 7.8 dB above volume 10 V
  // (linear law: 0.5 of the input at 10 V).
  for (bool running : {false, true}) {
    GainGraph<ug_pan> p;
    p.Set(ug_pan::kFadeLaw, "0");
    p.FeedVolts(ug_pan::kInput, 5, true);
    p.FeedVolts(ug_pan::kPan, 0, running);
    p.FeedVolts(ug_pan::kVolume, 12, running);
    const float loud = p.Output(ug_pan::kLeftOut);
    // The volume exponent at 12 V is 0.2 * 3.8888888 / 2, about 0.389, and 20 times that is 7.78
    // dB. Volume is therefore not capped at 10 V. The division removes the 0.5 input and the 0.5
    // centre gain.
    EXPECT_NEAR(20 * std::log10(loud / (0.5 * 0.5)), 7.78, 0.01) << "running " << running;
  }
}

TEST(Pan, SettledOutputsAreStaticAndTheModuleSleeps) {
  // A static input of 0 settles the outputs even while the position moves.
  GainGraph<ug_pan> p;
  // Only the position is running here. The output is zero whatever the position, so the module may
  // sleep, but it has to announce ST_STATIC downstream as well as write zeros.
  p.FeedVolts(ug_pan::kInput, 0, false);
  p.FeedVolts(ug_pan::kPan, 1, true);
  p.Output(ug_pan::kLeftOut);
  EXPECT_TRUE(p.m->sleeping);
  ASSERT_FALSE(p.taps[0]->states.empty());
  EXPECT_EQ(p.taps[0]->states.back().second, ST_STATIC);
  EXPECT_EQ(p.taps[0]->samples.back(), 0.0f);
}

// At +5 V only A is heard and at -5 V only B, with A's share being 0.5 + mix/10. For 2.5 V under
// law 0 that gives 0.75 * 0.3 + 0.25 * 0.5 = 0.35. Under law 1 the centre weighs both inputs by
// sin(pi/4), so their sum of 0.8 comes out as about 0.566.
TEST(CrossFade, MixWeighsTheInputsByTheFadeLaw) {
  struct Case {
    const char* law;
    double mix;
    double want;  // A = 0.3, B = 0.5
  } cases[] = {
      {"1", 5, 0.3},
      {"1", -5, 0.5},
      {"0", 0, 0.4},
      {"1", 0, std::sin(kPi / 4) * 0.8},
      {"0", 2.5, 0.75 * 0.3 + 0.25 * 0.5},
  };
  for (const Case& c : cases) {
    for (bool running : {false, true}) {
      GainGraph<ug_cross_fade> x;
      x.Set(ug_cross_fade::kMixFadeLaw, c.law);
      x.FeedVolts(ug_cross_fade::kInputA, 3, true);
      x.FeedVolts(ug_cross_fade::kInputB, 5, true);
      x.FeedVolts(ug_cross_fade::kMix, c.mix, running);
      EXPECT_NEAR(x.Output(ug_cross_fade::kSignalOut), c.want, 1e-4) << c.law << " " << c.mix << " running " << running;
    }
  }
}

// Expected VCA gain for a volume v, where 1 is 10 V, worked out without the shared tables.
// Negative volumes count as 0, while volumes above 1 follow the curve onward and amplify: curve 0
// at 1.2 gives a gain of 10.
double VcaGain(int curve, double v) {
  v = std::max(v, 0.0);
  switch (curve) {
    case 0: {
      // The exponent falls three times as fast below -4, which is reached at v = 0.2. For v = 0.1
      // it is -4.5 and becomes -5.5. The two pieces meet at -4, so the gain has no jump there; the
      // only jump is to exact silence at v = 0.
      double c = 5 * (v - 1);
      if (c < -4) c = (c + 4) * 3 - 4;
      return v == 0 ? 0.0 : std::pow(10.0, c);
    }
    // Scaled to pass through 0 at v = 0 and 1 at v = 1; halfway the gain is only about 0.18, and
    // 11 V gives about 1.37.
    case 1: return 1 - (1 - std::exp(-3 * (1 - v))) / (1 - std::exp(-3.0));
    case 2: return v;
    default: {
      // The slope doubles below -3.5, at about v = 0.1 or 1 V, and v = 0 is again forced to exact
      // silence.
      double d = (v - 1) * 3.8888888;
      if (d < -3.5) d = (d + 3.5) * 2 - 3.5;
      return v == 0 ? 0.0 : std::pow(10.0, d / 2);
    }
  }
}

TEST(Vca, ResponseCurvesGiveTheSameGainStaticOrRunning) {
  struct Case {
    int curve;
    double volume;  // volts
  } cases[] = {{0, 10}, {0, 5},  {0, 0},  {0, 12}, {1, 10}, {1, 5},  {1, 0},   {1, 11}, {2, 5},
               {2, -3}, {2, 12}, {3, 10}, {3, 5},  {3, 0},  {3, 12}, {3, 2.5}, {3, -1}};
  for (const Case& c : cases) {
    for (bool running : {false, true}) {
      GainGraph<ug_vca> v;
      v.Set(ug_vca::kResponseCurve, std::to_string(c.curve));
      v.FeedVolts(ug_vca::kSignal, 4, true);
      v.FeedVolts(ug_vca::kVolume, c.volume, running);
      const double want = 0.4 * VcaGain(c.curve, c.volume / 10);
      // The fixed part of the tolerance covers the silent cases, the relative part the loud ones,
      // such as curve 0 at 12 V with an expected output of 4.
      EXPECT_NEAR(v.Output(ug_vca::kOutput), want, 1e-5 + want * 1e-4)
          << "curve " << c.curve << " at " << c.volume << " V running " << running;
    }
  }
}

// The signal keeps running, so it is the static zero volume alone that lets the module stop.
TEST(Vca, StaticSilentVolumeSettlesAndSleepsAfterOneBlock) {
  GainGraph<ug_vca> v;
  v.FeedVolts(ug_vca::kSignal, 4, true);
  v.FeedVolts(ug_vca::kVolume, 0, false);
  EXPECT_EQ(v.Output(ug_vca::kOutput), 0.0f);
  EXPECT_TRUE(v.m->sleeping);
  EXPECT_EQ(v.taps[0]->states.back().second, ST_STATIC);
}

// The last three cases have the high limit below the low one. An input of 2 with limits 1 and 3
// breaks both and must give 1; testing the low limit first, or applying the low limit to the
// already limited value, would give 3. An input of 0 is not above 1, so the low limit applies and
// gives 3.
TEST(Clipper, LimitsWithTheHighLimitTestedFirst) {
  struct Case {
    double in, hi, lo, want;  // volts
  } cases[] = {{3, 5, -2, 3}, {7, 5, -2, 5}, {-4, 5, -2, -2}, {4, 1, 3, 1}, {2, 1, 3, 1}, {0, 1, 3, 3}};
  for (const Case& c : cases) {
    for (bool running : {false, true}) {
      GainGraph<ug_clipper> k;
      k.FeedVolts(ug_clipper::kSignalIn, c.in, running);
      k.FeedVolts(ug_clipper::kHiLimit, c.hi, false);
      k.FeedVolts(ug_clipper::kLoLimit, c.lo, false);
      EXPECT_FLOAT_EQ(k.Output(ug_clipper::kSignalOut), static_cast<float>(c.want / 10))
          << c.in << " " << c.hi << " " << c.lo;
      EXPECT_EQ(k.m->sleeping, !running);
    }
  }
}

// The signal must be polyphonic along with at least one control: Pan or Volume for the pan module,
// Volume for the VCA. Polyphonic controls with a monophonic signal are not enough. Plug 4 is the
// pan's Volume; the VCA has no such index, so its loop stops after two plugs.
TEST(GainModules, PolyphonicOnlyWhenSignalAndControlAre) {
  struct Case {
    bool p0, p1, p4, pan, vca;
  } cases[] = {{true, false, false, false, false},
               {true, true, false, true, true},
               {true, false, true, true, false},
               {false, true, true, false, false}};
  for (const Case& c : cases) {
    Graph g;
    auto* pan = g.Add<ug_pan>();
    auto* vca = g.Add<ug_vca>();
    const bool marks[] = {c.p0, c.p1, false, false, c.p4, false};
    for (int i = 0; i < 6; ++i)
      if (marks[i]) pan->GetPlug(i)->flags |= PF_POLYPHONIC;
    for (int i = 0; i < 2; ++i)
      if (marks[i]) vca->GetPlug(i)->flags |= PF_POLYPHONIC;
    EXPECT_EQ(pan->HasPolyphonicInput(), c.pan);
    EXPECT_EQ(vca->HasPolyphonicInput(), c.vca);
  }
}

// What one registered plug must report. Direction, type and flags are plain numbers rather than
// enum names, so renumbering an enum makes the test fail instead of passing unnoticed.
struct PlugRow {
  std::string name;
  int32_t direction;
  int32_t type;
  std::string def;
  int32_t flags;
  std::string meta;
};

TEST(GainAndEnvelopeRegistration, TypesListTheirPlugs) {
  tw::RegisterModules();
  const std::string fade = "Equal Intensity (0dB), Equal Power(+3dB), Sqr Root";
  std::vector<PlugRow> stage = {{"Gate", 0, 5, "1", 1, ""}};
  const char* const rates[] = {"2", "5", "6", "3", "6", "6", "6", "6"};
  const char* const levels[] = {"10", "6", "8", "2", "0", "0", "0", "0"};
  // Rates and levels alternate, which puts Rate i at plug 1 + 2i and Level i at 2 + 2i. The
  // overall level follows at 17, and the type has 21 plugs in all.
  for (int i = 0; i < 8; ++i) {
    stage.push_back({"Rate " + std::to_string(i), 0, 5, rates[i], 1, ""});
    stage.push_back({"Level " + std::to_string(i), 0, 5, levels[i], 1, ""});
  }
  stage.push_back({"Overall Level", 0, 5, "10", 1, ""});
  stage.push_back({"Signal Out", 1, 5, "0", 0, ""});
  stage.push_back({"Sus Seg", 0, 0, "2", 0, "None=10,0=0,1,2,3,4,5,6,7"});
  stage.push_back({"End Seg", 0, 0, "4", 0, "range 0,7"});
  const std::vector<std::pair<const char*, std::vector<PlugRow>>> types = {
      {"Pan",
       {{"Input", 0, 5, "0", 512, ""},
        {"Pan", 0, 5, "0", 1, "5,-5,5,-5"},
        {"Left Out", 1, 5, "5", 0, ""},
        {"Right Out", 1, 5, "5", 0, ""},
        {"Volume", 0, 5, "8", 1, ""},
        {"Fade Law", 3, 0, "1", 0, fade}}},
      {"X-Mix",
       {{"Input A", 0, 5, "0", 512, ""},
        {"Input B", 0, 5, "0", 512, ""},
        {"Mix", 0, 5, "0", 1, "5,-5,5,-5"},
        {"Signal Out", 1, 5, "5", 0, ""},
        {"Fade Law", 3, 0, "1", 0, fade}}},
      {"VCA",
       {{"Signal", 0, 5, "0", 512, ""},
        {"Volume", 0, 5, "8", 1, ""},
        {"Output", 1, 5, "0", 0, ""},
        {"Response Curve", 0, 0, "1", 0, "Exponential=1,Linear,Decibel,Decibel (old)=0"}}},
      {"Clipper",
       {{"Signal In", 0, 5, "0", 1, ""},
        {"Hi Limit", 0, 5, "5", 1, ""},
        {"Lo Limit", 0, 5, "-2", 1, "-100, 0, 0, -10"},
        {"Signal Out", 1, 5, "", 0, ""}}},
      {"ADSR",
       {{"Gate", 0, 5, "1", 1, ""},
        {"Attack", 0, 5, "0", 1, ""},
        {"Decay", 0, 5, "5", 1, ""},
        {"Sustain", 0, 5, "7", 1, ""},
        {"Release", 0, 5, "4", 1, ""},
        {"Overall Level", 0, 5, "10", 1, ""},
        {"Signal Out", 1, 5, "0", 0, ""}}},
      {"8 Stage Env", stage},
      {"Multistage Env",
       {{"Gate", 0, 5, "1", 1, ""},
        {"Overall Level", 0, 5, "10", 1, ""},
        {"Signal Out", 1, 5, "0", 0, ""},
        {"Ignore Program Change", 3, 4, "0", 0, ""}}},
  };
  ModuleRegistry& r = ModuleRegistry::Instance();
  for (const auto& [id, rows] : types) {
    Module_Info* info = r.GetModuleInfo(CString(id));
    ASSERT_NE(info, nullptr) << id;
    ASSERT_FALSE(info->IsDspPending()) << id;
    std::unique_ptr<ug_base> dsp(info->CreateDspObject());
    ASSERT_NE(dsp, nullptr) << id;
    // The count is asserted before the loop so that a shorter plug list ends the test here rather
    // than being indexed past its end.
    ASSERT_EQ(info->GetPlugCount(), static_cast<int>(rows.size())) << id;
    for (size_t i = 0; i < rows.size(); ++i) {
      const InterfaceObject* p = info->GetPlug(static_cast<int>(i));
      EXPECT_EQ(p->GetName(), rows[i].name) << id << " " << i;
      EXPECT_EQ(p->GetDirection(), rows[i].direction) << id << " " << rows[i].name;
      EXPECT_EQ(p->datatype, rows[i].type) << id << " " << rows[i].name;
      EXPECT_EQ(p->GetDefault(), rows[i].def) << id << " " << rows[i].name;
      EXPECT_EQ(p->flags, rows[i].flags) << id << " " << rows[i].name;
      EXPECT_EQ(p->GetMetaData(), rows[i].meta) << id << " " << rows[i].name;
    }
  }
  EXPECT_EQ(r.GetModuleInfo(CString("ADSR"))->GetPlug(0)->GetHelpText(),
            "Triggers the Attack phase when greater then 0 V ");
  // A null object or one of another class both turn into a null cast, so this also proves that the
  // type creates the multistage envelope class.
  std::unique_ptr<ug_base> ms(r.GetModuleInfo(CString("Multistage Env"))->CreateDspObject());
  EXPECT_NE(dynamic_cast<ug_envelope_ms*>(ms.get()), nullptr);
}

}  // namespace

namespace {

// A document may bring fewer pins than a type lists: the module runs on
// what it has and touches no buffer it does not own.
template <class M>
void RunWithPlugsDropped(int keep) {
  Graph g(512, 44100);
  M* m = g.Add<M>();
  while (m->GetPlugCount() > keep) {
    // The plug list holds plain pointers, so a removed plug is deleted by hand. This happens
    // before Start, so the graph opens with the shortened list.
    delete m->plugs.back();
    m->plugs.pop_back();
  }
  if (keep > 0) Feed(g, m, 0, 0.3f, true);
  g.Start();
  const uint32_t start = g.master->m_clock;
  g.master->ProcessSamples(1024);
  EXPECT_EQ(g.master->m_clock - start, 1024u) << "the graph ran the whole time";
  // The shared silent block, which a module without its own plug would
  // be handed, stays silent.
  const USampBlock* silence = g.master->GetSilentBlock();
  // A module writing through a fallback buffer would leave its samples here, where other users of
  // the shared block would hear them. A failed ASSERT leaves only this function, and the caller
  // goes on to the next module.
  for (int i = 0; i < silence->GetSize(); ++i) ASSERT_EQ(silence->Get(i), 0.0f) << i;
  // Whatever plugs it kept hold numbers.
  for (UPlug* p : m->plugs) {
    const USampBlock* b = p->GetSampleBlock();
    if (!b) continue;
    for (int i = 0; i < b->GetSize(); ++i)
      ASSERT_TRUE(std::isfinite(b->Get(i))) << "plug " << p->GetIndex() << " sample " << i;
  }
}

TEST(GainAndEnvelopeModules, MissingPlugsAreSafe) {
  // Keeping at most two plugs removes the outputs of all these modules, since the earliest output
  // sits at index 2. With none kept, there is also no input to feed.
  for (int keep : {0, 1, 2}) {
    SCOPED_TRACE(keep);
    RunWithPlugsDropped<ug_pan>(keep);
    RunWithPlugsDropped<ug_cross_fade>(keep);
    RunWithPlugsDropped<ug_vca>(keep);
    RunWithPlugsDropped<ug_clipper>(keep);
    RunWithPlugsDropped<ug_adsr>(keep);
    RunWithPlugsDropped<ug_8_stage>(keep);
    RunWithPlugsDropped<ug_envelope_ms>(keep);
  }
}

}  // namespace
