// One-pole and all-pass filters: shared tables against their formulas,
// cutoff conversion, responses against the difference equations, sample-
// accurate pitch changes, settling and sleep.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_allpass.h"
#include "tests/modules/filters/DelayFilterFixture.h"

namespace {

using tw::test::Feed;
using tw::test::Impulse;
using tw::test::ModuleRig;
using tw::test::Tap;

constexpr double kPi = 3.14159265358979323846;

double EntryHz(int i) { return 440.0 * std::pow(2.0, i * 10.0 / 512.0 - 5.0); }

// One-pole coefficient of a cutoff.
double PoleK(double hz, double rate) { return std::exp(-2.0 * kPi * std::min(hz, 0.495 * rate) / rate); }

bool NoSubnormal(const std::vector<float>& v) {
  for (float x : v)
    if (std::fpclassify(x) == FP_SUBNORMAL) return false;
  return true;
}

enum { kSignal, kPitch, kOutput, kFreqScale };

template <class F>
struct OnePoleRig {
  OnePoleRig(float rate, std::vector<float> signal, bool signalRuns = true) : rig(rate) {
    f = rig.Add<F>();
    in = rig.Drive(f, kSignal, std::move(signal), signalRuns);
    rig.Defaults(f);
    out = rig.Watch(f, kOutput);
  }
  ModuleRig rig;
  F* f;
  Feed* in;
  Tap* out;
};

TEST(OnePoleTable, EntriesFollowThePitchUpToTheCap) {
  for (float rate : {44100.0f, 48000.0f, 22050.0f}) {
    OnePoleRig<ug_filter_1pole> t(rate, {});
    t.rig.Start();
    const ULookup* table = t.f->m_table;
    ASSERT_EQ(table->size, 514);
    for (int i : {0, 1, 100, 256, 400, 511, 512, 513})
      EXPECT_NEAR(table->GetValue(i), PoleK(EntryHz(i), rate), 2e-7) << rate << " entry " << i;
    // The same table serves a second filter at that rate.
    EXPECT_EQ(t.rig.g.app.tables.count("1 pole l"), 1u);
  }
}

TEST(OnePoleCutoff, PitchAndScaleGiveTheCoefficient) {
  const double rate = 44100.0;
  struct Case {
    int16_t scale;
    float v;
    double hz;
  } cases[] = {
      {0, 0.5f, 440.0},         // 5 V
      {0, 1.0f, 14080.0},       // 10 V: the last entry
      {0, 1.7f, 14080.0},       // above 10 V still the last entry
      {0, 0.0f, 13.75},         // 0 V
      {0, -0.1f, 6.875},        // -1 V, below 0 V by the formula
      {1, 0.2f, 2000.0},        // 2 V at 1 volt per kHz
      {1, 2.5f, 0.495 * rate},  // 25 V: capped
      {1, -0.1f, 0.0},          // negative kHz: 0 Hz, k = 1
  };
  OnePoleRig<ug_filter_1pole> t(static_cast<float>(rate), {});
  t.rig.Start();
  for (const Case& c : cases) {
    t.f->m_freq_scale = c.scale;
    t.f->OnePoleSetCutoff(c.v);
    EXPECT_NEAR(t.f->GetCoefficient(), PoleK(c.hz, rate), 2e-6) << c.scale << " " << c.v;
    EXPECT_LE(t.f->GetCoefficient(), 1.0f);
  }
}

TEST(OnePole, ImpulseResponsesFollowTheDifferenceEquation) {
  for (bool highPass : {false, true}) {
    const double rate = 48000.0;
    const double k = PoleK(440.0, rate);
    std::vector<float> got;
    if (highPass) {
      OnePoleRig<ug_filter_1pole_hp> t(static_cast<float>(rate), Impulse(2048, 7));
      t.rig.Start();
      t.rig.RunTo(48000);
      got = t.out->samples;
    } else {
      OnePoleRig<ug_filter_1pole> t(static_cast<float>(rate), Impulse(2048, 7));
      t.rig.Start();
      t.rig.RunTo(48000);
      got = t.out->samples;
    }
    double y = 0.0;
    for (size_t n = 0; n < 2048; ++n) {
      const double x = n == 7 ? 1.0 : 0.0;
      y = x + (y - x) * k;
      const double expected = highPass ? x - y : y;
      ASSERT_NEAR(got[n], expected, 1e-6) << highPass << " sample " << n;
    }
    EXPECT_TRUE(NoSubnormal(got)) << "the tail is flushed";
  }
}

TEST(OnePole, RunningPitchChangesTheCutoffAtItsSample) {
  const double rate = 44100.0;
  OnePoleRig<ug_filter_1pole> t(static_cast<float>(rate), Impulse(4096, 50));
  std::vector<float> pitch(4096, 0.5f);
  for (size_t i = 100; i < pitch.size(); ++i) pitch[i] = 0.25f;  // 440 Hz, then 77.8 Hz (entry 128)
  // A pitch feed that runs: replace the default setter by a feed.
  ModuleRig::Setter(t.f, kPitch)->DisconnectAll();
  t.rig.Drive(t.f, kPitch, pitch);
  t.rig.Start();
  t.rig.RunTo(512);
  const double k1 = PoleK(440.0, rate), k2 = PoleK(EntryHz(128), rate);
  double y = 0.0;
  for (size_t n = 0; n < 512; ++n) {
    const double x = n == 50 ? 1.0 : 0.0;
    y = x + (y - x) * (n < 100 ? k1 : k2);
    ASSERT_NEAR(t.out->samples[n], y, 2e-6) << n;
  }
}

TEST(OnePole, StoppedInputSettlesAndSleeps) {
  struct Case {
    bool highPass;
    float held;  // the output while settled
  } cases[] = {{false, 0.3f}, {true, 0.0f}};
  for (const Case& c : cases) {
    // Noise for 1000 samples, then the input stays at 0.3.
    std::vector<float> signal(1u << 18, 0.3f);
    for (size_t i = 0; i < 1000; ++i) signal[i] = static_cast<float>((i * 7919) % 200) / 100.0f - 1.0f;
    ModuleRig rig(44100.0f);
    ug_filter_1pole* f = c.highPass ? rig.Add<ug_filter_1pole_hp>() : rig.Add<ug_filter_1pole>();
    Feed* in = rig.Drive(f, kSignal, signal);
    rig.Defaults(f);
    Tap* out = rig.Watch(f, kOutput);
    rig.Start();
    in->GetPlug(0)->TransmitState(1000, ST_STATIC);
    rig.RunTo(44100);  // the check at one second has not yet seen the stop... (it runs at 0 and 44100)
    EXPECT_FALSE(f->IsSettled()) << c.highPass;
    rig.RunTo(44100 + 1024);
    EXPECT_TRUE(f->IsSettled()) << c.highPass;
    EXPECT_TRUE(f->sleeping) << c.highPass;
    ASSERT_FALSE(out->states.empty());
    EXPECT_EQ(out->states.back().second, ST_STOP);
    EXPECT_NEAR(out->samples.back(), c.held, 1e-5) << c.highPass;
    // A new running input wakes it.
    in->GetPlug(0)->TransmitState(rig.g.master->m_clock, ST_RUN);
    rig.RunTo(rig.g.master->m_clock + 256);
    EXPECT_FALSE(f->sleeping);
    EXPECT_FALSE(f->IsSettled());
  }
}

TEST(OnePole, NegativeKiloHertzPitchStaysBounded) {
  OnePoleRig<ug_filter_1pole> t(44100.0f, std::vector<float>(8192, 0.5f));
  t.f->GetPlug(kFreqScale)->connections.at(0)->source->ListValue() = 1;
  ModuleRig::Setter(t.f, kPitch)->DisconnectAll();
  t.rig.Hold(t.f, kPitch, -0.5f);
  t.rig.Start();
  t.rig.RunTo(8192);
  for (float v : t.out->samples) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f);
}

// --- all-pass ---

enum { kApSignal, kApPitch, kApResonance, kApOutput, kApFreqScale };

struct AllPassRig {
  explicit AllPassRig(float rate, std::vector<float> signal, const char* pitch = "5") : rig(rate) {
    f = rig.Add<ug_filter_allpass>();
    in = rig.Drive(f, kApSignal, std::move(signal));
    f->GetPlug(kApPitch)->SetDefaultText(pitch);
    rig.Defaults(f);
    out = rig.Watch(f, kApOutput);
  }
  ModuleRig rig;
  ug_filter_allpass* f;
  Feed* in;
  Tap* out;
};

TEST(AllPassCoefficients, FollowTheirFormulas) {
  const double rate = 44100.0;
  struct Case {
    int16_t scale;
    float p, r;
    double hz, q;
  } cases[] = {
      {0, 0.5f, 0.5f, 440.0, 1.25},       {0, 0.5f, 0.0f, 440.0, 0.5},    // 0 V resonance: bandwidth 0.5
      {0, 0.5f, 1.0f, 440.0, 2.0},                                        // 10 V: 2.0
      {0, 0.5f, 2.5f, 440.0, 4.0},                                        // 25 V: limited to 4.0
      {0, 0.8f, 0.5f, 440.0 * 8.0, 1.25}, {0, -0.1f, 0.5f, 6.875, 1.25},  // below 0 V: computed directly
      {1, 0.1f, 0.5f, 1000.0, 1.25},                                      // 1 V at 1 volt per kHz
      {1, -0.1f, 0.5f, 0.0, 1.25},                                        // negative kHz: 0 Hz
  };
  AllPassRig t(static_cast<float>(rate), {});
  t.rig.Start();
  for (const Case& c : cases) {
    t.f->m_freq_scale = c.scale;
    t.f->AllPassSetCoefficients(c.p, c.r);
    const double fn = std::min(c.hz / rate, 0.5);
    const double u = c.p >= 0 ? std::min(fn * c.q, 1.0) : fn * c.q;
    const double a = 2.0 * std::cos(2.0 * kPi * fn) * std::exp(-kPi * u);
    const double b = std::exp(-2.0 * kPi * u);
    EXPECT_NEAR(t.f->GetA(), a, 2e-4) << c.p << " " << c.r;
    EXPECT_NEAR(t.f->GetB(), b, 2e-4) << c.p << " " << c.r;
  }
}

TEST(AllPass, ImpulseResponseFollowsTheEquationAndKeepsEnergy) {
  AllPassRig t(44100.0f, Impulse(1u << 16, 3));
  t.rig.Start();
  t.rig.RunTo(1u << 16);
  const double a = t.f->GetA(), b = t.f->GetB();
  double w1 = 0, w2 = 0, energy = 0;
  for (size_t n = 0; n < t.out->samples.size(); ++n) {
    const double x = n == 3 ? 1.0 : 0.0;
    const double w = x + a * w1 - b * w2;
    const double y = b * w - a * w1 + w2;
    w2 = w1;
    w1 = w;
    ASSERT_NEAR(t.out->samples[n], y, 1e-5) << n;
    energy += double(t.out->samples[n]) * t.out->samples[n];
  }
  EXPECT_NEAR(energy, 1.0, 1e-4) << "an all-pass keeps the impulse's energy";
  EXPECT_TRUE(NoSubnormal(t.out->samples));
}

TEST(AllPass, ConstantInputSettlesOnThatValueAndSleeps) {
  // Noise, then the input stays at 0.4: the held output is 0.4, as the
  // filter's own output approaches before it settles. (At 8 V the state
  // settles within float precision; at low cutoffs a large state may
  // dither by one rounding step and never pass the settle test.)
  std::vector<float> signal(1u << 18, 0.4f);
  for (size_t i = 0; i < 500; ++i) signal[i] = static_cast<float>((i * 104729) % 100) / 50.0f - 1.0f;
  AllPassRig t(44100.0f, signal, "8");
  t.rig.Start();
  t.in->GetPlug(0)->TransmitState(500, ST_STATIC);
  t.rig.RunTo(44000);
  const float before = t.out->samples.back();
  t.rig.RunTo(44100 + 1024);
  EXPECT_TRUE(t.f->IsSettled());
  EXPECT_TRUE(t.f->sleeping);
  EXPECT_NEAR(before, 0.4f, 1e-4);
  EXPECT_NEAR(t.out->samples.back(), 0.4f, 1e-6);
  EXPECT_EQ(t.out->states.back().second, ST_STOP);
}

}  // namespace
