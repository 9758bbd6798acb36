// State-variable filter: tables against their formulas, damping, limit and
// cutoff, the four outputs against the filter equations, the one-output
// kernels, settling and sleep.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "modules/filters/ug_filter_sv.h"
#include "tests/modules/filters/DelayFilterFixture.h"

namespace {

using tw::test::Feed;
using tw::test::Impulse;
using tw::test::ModuleRig;
using tw::test::Tap;

constexpr double kPi = 3.14159265358979323846;

// Plug indices as GetPlug takes them, so their order must follow the module's plugs. The last one
// is 7, which is why SvRig keeps 8 taps.
enum { kSignal, kPitch, kResonance, kLowPass, kHiPass, kBandPass, kBandReject, kFreqScale };

// The coefficient 2*pi*hz/rate for table entry i. 512 steps span ten octaves: entry 0 is 13.75 Hz,
// 256 is 440 Hz and 512 is 14080 Hz. At a rate of 22050 the half-rate limit turns that last one
// into 11025 Hz.
double CutoffEntry(int i, double rate) {
  const double hz = std::min(440.0 * std::pow(2.0, i * 10.0 / 512.0 - 5.0), 0.5 * rate);
  return 2.0 * kPi * hz / rate;
}
// The cap on the cutoff coefficient for resonance entry i: 0.78 at entry 0, about 1.174 at 256 and
// 1.896 at 512.
double LimitEntry(int i) { return (7.8 + 0.009 * i + 0.000025 * i * i) * 0.1; }

// An SV filter with the given pin texts for pitch and resonance, a signal
// feed, and taps on the outputs listed.
struct SvRig {
  // The watched list also decides which outputs are connected, and with that which kernel the
  // filter picks. An empty list is enough for tests that read just the tables.
  SvRig(float rate, std::vector<float> signal, const char* pitch, const char* resonance,
        std::vector<int> watched = {kLowPass, kHiPass, kBandPass, kBandReject})
      : rig(rate) {
    f = rig.Add<ug_filter_sv>();
    in = rig.Drive(f, kSignal, std::move(signal));
    f->GetPlug(kPitch)->SetDefaultText(pitch);
    f->GetPlug(kResonance)->SetDefaultText(resonance);
    rig.Defaults(f);
    for (int plug : watched) taps[plug] = rig.Watch(f, plug);
    rig.Start();
  }
  ModuleRig rig;
  ug_filter_sv* f;
  Feed* in;
  // Indexed by plug number; the entry of an output that is not watched stays null.
  Tap* taps[8] = {};
};

TEST(SvTables, EntriesFollowTheirFormulas) {
  for (float rate : {44100.0f, 48000.0f, 22050.0f}) {
    SvRig t(rate, {}, "5", "5", {});
    const ULookup* cut = t.f->m_cutoff_table;
    const ULookup* lim = t.f->m_limit_table;
    ASSERT_EQ(cut->size, 514);
    ASSERT_EQ(lim->size, 514);
    for (int i : {0, 128, 256, 511, 512, 513}) {
      EXPECT_NEAR(cut->GetValue(i), CutoffEntry(i, rate), 2e-6) << rate << " " << i;
      EXPECT_NEAR(lim->GetValue(i), LimitEntry(i), 1e-6) << i;
    }
  }
  SvRig t(44100.0f, {}, "5", "5", {});
  EXPECT_FLOAT_EQ(t.f->m_limit_table->GetValue(0), 0.78f);
  EXPECT_NEAR(t.f->m_limit_table->GetValue(512), 1.896f, 2e-4);
}

// Pin texts are volts and the filter works with a tenth of them. Damping is 2 - 2 * resonance,
// with the resonance kept within 0 and 0.9992: 10 V gives 2 - 1.9984 = 0.0016, and 0.9992 * 512 =
// 511.6 picks limit entry 511. The cutoff is the smaller of its own coefficient and the limit, so
// 10 V of pitch, about 2.006 at this rate, ends at the limit in these cases.
TEST(SvCoefficients, ResonanceAndPitchGiveDampingLimitAndCutoff) {
  const double rate = 44100.0;
  struct Case {
    const char* pitch;
    const char* resonance;
    int16_t scale;
    double q, limit, f;
  } cases[] = {
      {"5", "5", 0, 1.0, LimitEntry(256), CutoffEntry(256, rate)},
      {"5", "10", 0, 0.0016, LimitEntry(511), CutoffEntry(256, rate)},  // clamps to 0.9992
      {"5", "0", 0, 2.0, 0.78, CutoffEntry(256, rate)},
      {"5", "-3", 0, 2.0, 0.78, CutoffEntry(256, rate)},
      {"10", "10", 0, 0.0016, LimitEntry(511), LimitEntry(511)},  // entry 512, then the limit
      {"10", "0", 0, 2.0, 0.78, 0.78},
      {"12", "5", 0, 1.0, LimitEntry(256), std::min(CutoffEntry(512, rate), LimitEntry(256))},
      {"-1", "5", 0, 1.0, LimitEntry(256), 2.0 * kPi * 6.875 / rate},  // below 0 V: the formula
      {"-90", "5", 0, 1.0, LimitEntry(256), 0.00001},                  // floor
      {"1", "5", 1, 1.0, LimitEntry(256), 2.0 * kPi * 1000.0 / rate},  // 1 V per kHz
      {"-1", "5", 1, 1.0, LimitEntry(256), 0.00001},
  };
  for (const Case& c : cases) {
    ModuleRig rig(static_cast<float>(rate));
    auto* f = rig.Add<ug_filter_sv>();
    f->GetPlug(kPitch)->SetDefaultText(c.pitch);
    f->GetPlug(kResonance)->SetDefaultText(c.resonance);
    f->GetPlug(kFreqScale)->SetDefaultText(std::to_string(c.scale));
    rig.Defaults(f);
    rig.Start();
    // The coefficients are read after a single sample, so the starting plug values alone must have
    // set them.
    rig.RunTo(1);
    EXPECT_NEAR(f->GetQ(), c.q, 1e-6) << c.pitch << " " << c.resonance;
    EXPECT_NEAR(f->GetLimit(), c.limit, 1e-6) << c.pitch << " " << c.resonance;
    EXPECT_NEAR(f->GetF(), c.f, 2e-6) << c.pitch << " " << c.resonance << " " << c.scale;
  }
}

TEST(SvFilter, ImpulseResponsesOfAllFourOutputs) {
  const double rate = 44100.0;
  SvRig t(static_cast<float>(rate), Impulse(1u << 16, 5), "7", "8");
  t.rig.RunTo(1u << 16);
  // 7 V falls between two entries: 0.7 * 512 = 358.4, so the expected value lies 0.4 of the way
  // from entry 358 to 359. The result, about 0.25, is far below the limit for this resonance, so
  // no cap is needed here.
  const double f =
      CutoffEntry(int(0.7 * 512), rate) +
      (CutoffEntry(int(0.7 * 512) + 1, rate) - CutoffEntry(int(0.7 * 512), rate)) * (0.7 * 512 - int(0.7 * 512));
  const double q = 2.0 - 2.0 * 0.8;
  double l = 0, b = 0;
  for (size_t n = 0; n < 4096; ++n) {
    const double x = n == 5 ? 1.0 : 0.0;
    // The order matters: the low pass takes the previous band-pass value, the high pass takes the
    // new low pass but still the old band pass, and the band pass is updated last. The impulse at
    // sample 5 gives h = 1 and b = f there, and l = f * f at sample 6.
    l += f * b;
    const double h = x - q * b - l;
    b += f * h;
    ASSERT_NEAR(t.taps[kLowPass]->samples[n], l, 1e-4) << n;
    ASSERT_NEAR(t.taps[kHiPass]->samples[n], h, 1e-4) << n;
    ASSERT_NEAR(t.taps[kBandPass]->samples[n], b, 1e-4) << n;
    ASSERT_NEAR(t.taps[kBandReject]->samples[n], h + l, 1e-4) << n;
  }
  // Here the plain recursion shrinks by the square root of 1 - q * f, about 0.95 per sample, so
  // without flushing the tail would drop below the smallest normal float after some 1700 samples.
  for (int plug : {kLowPass, kHiPass, kBandPass, kBandReject})
    for (float v : t.taps[plug]->samples) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << plug;
}

TEST(SvFilter, OneConnectedOutputRunsItsOwnKernelAndLeavesTheOthersUnwritten) {
  struct Case {
    int plug;
    ug_base::process_func_ptr kernel;
  } cases[] = {
      {kLowPass, static_cast<ug_base::process_func_ptr>(&ug_filter_sv::SvLowPass)},
      {kHiPass, static_cast<ug_base::process_func_ptr>(&ug_filter_sv::SvHighPass)},
      {kBandPass, static_cast<ug_base::process_func_ptr>(&ug_filter_sv::SvGeneral)},
  };
  for (const Case& c : cases) {
    SvRig one(44100.0f, Impulse(4096, 5), "6", "5", {c.plug});
    SvRig all(44100.0f, Impulse(4096, 5), "6", "5");
    one.rig.RunTo(1024);
    all.rig.RunTo(1024);
    EXPECT_TRUE(one.f->GetProcessFunction() == c.kernel) << c.plug;
    // Compared for equality, without a tolerance: connecting fewer outputs must not change a
    // single value.
    EXPECT_EQ(one.taps[c.plug]->samples, all.taps[c.plug]->samples) << c.plug;
    if (c.plug == kLowPass) {
      for (int other : {kHiPass, kBandPass, kBandReject})
        for (int i = 0; i < 128; ++i) ASSERT_EQ(one.f->GetPlug(other)->GetSampleBlock()->Get(i), 0.0f) << other;
    }
  }
}

TEST(SvFilter, RunningPitchWithOnlyLowPassFollowsItSampleBySample) {
  ModuleRig rig(44100.0f);
  auto* f = rig.Add<ug_filter_sv>();
  rig.Drive(f, kSignal, Impulse(4096, 5));
  std::vector<float> pitch(4096, 0.5f);
  // The jump from entry 256 (440 Hz) to 384 (about 2489 Hz) comes while the impulse from sample 5
  // still rings, so a cutoff applied late would show in the output.
  for (size_t i = 60; i < pitch.size(); ++i) pitch[i] = 0.75f;
  rig.Drive(f, kPitch, pitch);
  f->GetPlug(kResonance)->SetDefaultText("5");
  rig.Defaults(f);
  Tap* lp = rig.Watch(f, kLowPass);
  rig.Start();
  rig.RunTo(512);
  EXPECT_TRUE(f->GetProcessFunction() == static_cast<ug_base::process_func_ptr>(&ug_filter_sv::SvLowPassModulated));
  double l = 0, b = 0;
  for (size_t n = 0; n < 512; ++n) {
    const double fc = CutoffEntry(n < 60 ? 256 : 384, 44100.0);
    const double x = n == 5 ? 1.0 : 0.0;
    l += fc * b;
    const double h = x - 1.0 * b - l;
    b += fc * h;
    ASSERT_NEAR(lp->samples[n], l, 1e-5) << n;
  }
}

TEST(SvFilter, SettledFilterHoldsTheInputOnLowPassAndBandReject) {
  std::vector<float> signal(1u << 18, 0.3f);
  // Repeatable noise from -1.0 to 0.99; i = 1 gives 7919 % 200 = 119, hence 0.19.
  for (size_t i = 0; i < 700; ++i) signal[i] = static_cast<float>((i * 7919) % 200) / 100.0f - 1.0f;
  SvRig t(44100.0f, signal, "7", "3");
  // Announces the input as static from the sample where the feed becomes constant. One second
  // after that is sample 44800, which the run to 45124 passes.
  t.in->GetPlug(0)->TransmitState(700, ST_STATIC);
  t.rig.RunTo(44100 + 1024);
  ASSERT_TRUE(t.f->IsSettled());
  EXPECT_TRUE(t.f->sleeping);
  // With a constant input the recursion rests where b = 0 and h = 0, which leaves l = x; band
  // reject is h + l and so holds the input too.
  const struct {
    int plug;
    float held;
  } expected[] = {{kLowPass, 0.3f}, {kHiPass, 0.0f}, {kBandPass, 0.0f}, {kBandReject, 0.3f}};
  for (const auto& e : expected) {
    EXPECT_EQ(t.taps[e.plug]->samples.back(), e.held) << e.plug;
    EXPECT_NEAR(t.taps[e.plug]->samples[44000], e.held, 1e-5) << e.plug << ": the running filter was there already";
    EXPECT_EQ(t.taps[e.plug]->states.back().second, ST_STOP) << e.plug;
  }
}

TEST(SvFilter, CutoffComesBackWhenTheResonanceFallsAgain) {
  // Pitch 10 V: the cutoff is capped by the limit of the resonance; after
  // the resonance rises and falls back, the cap of the lower resonance
  // applies again.
  ModuleRig rig(44100.0f);
  auto* f = rig.Add<ug_filter_sv>();
  rig.Drive(f, kSignal, Impulse(4096, 5));
  f->GetPlug(kPitch)->SetDefaultText("10");
  Feed* res = rig.Hold(f, kResonance, 0.5f);
  rig.Defaults(f);
  rig.Start();
  rig.RunTo(100);
  const float before = f->GetF();
  // Zero resonance lowers the cap from about 1.174 to 0.78, and the next change lifts it again.
  // The cutoff can return just because it is worked out from the pitch anew; capping the already
  // capped value would leave it at 0.78.
  ModuleRig::Change(res, 0.0f, 200);
  ModuleRig::Change(res, 0.5f, 300);
  rig.RunTo(400);
  EXPECT_FLOAT_EQ(before, static_cast<float>(LimitEntry(256)));
  EXPECT_FLOAT_EQ(f->GetF(), before);
}

TEST(SvFilter, NegativeKiloHertzPitchStaysBounded) {
  ModuleRig rig(44100.0f);
  auto* f = rig.Add<ug_filter_sv>();
  std::vector<float> noise(8192);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<float>((i * 7919) % 200) / 100.0f - 1.0f;
  rig.Drive(f, kSignal, noise);
  // -0.3 means -3 V, or -3000 Hz on this scale. A negative coefficient would push 1 - q * f above
  // 1 for positive damping, and the recursion would grow without end; the bound of 10 below
  // catches that.
  rig.Drive(f, kPitch, std::vector<float>(8192, -0.3f));  // running: the general kernel
  f->GetPlug(kFreqScale)->SetDefaultText("1");
  rig.Defaults(f);
  Tap* lp = rig.Watch(f, kLowPass);
  Tap* br = rig.Watch(f, kBandReject);
  rig.Start();
  rig.RunTo(8192);
  for (size_t i = 0; i < 8192; ++i) {
    ASSERT_TRUE(std::isfinite(lp->samples[i]) && std::fabs(lp->samples[i]) < 10.0f) << i;
    ASSERT_TRUE(std::isfinite(br->samples[i]) && std::fabs(br->samples[i]) < 10.0f) << i;
  }
}

}  // namespace
