// Delays in a running graph: delay lengths from the modulation voltage,
// interpolation, feedback, buffer sizes and sleep after a silent tail; and
// the denormal cleaner.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "modules/filters/ug_delay.h"
#include "modules/filters/ug_denormal_stop.h"
#include "tests/modules/filters/DelayFilterFixture.h"

namespace {

using tw::test::Feed;
using tw::test::Impulse;
using tw::test::ModuleRig;
using tw::test::Tap;

enum { kIn, kMod, kOut, kTime, kInterp, kFeedback };

// Index of every non-zero sample.
std::vector<std::pair<size_t, float>> NonZero(const std::vector<float>& v) {
  std::vector<std::pair<size_t, float>> out;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] != 0.0f) out.emplace_back(i, v[i]);
  return out;
}

// At 64 kHz a delay time of 1 ms is a buffer of 64 samples.
template <class D>
struct DelayRig {
  explicit DelayRig(float modulation, bool interpolate = false) : rig(64000.0f) {
    d = rig.Add<D>();
    signal = rig.Drive(d, kIn, Impulse(4096, 10));
    rig.Hold(d, kMod, modulation);
    d->GetPlug(kTime)->SetDefaultText("0.001");
    d->GetPlug(kInterp)->SetDefaultText(interpolate ? "1" : "0");
    rig.Defaults(d);
    out = rig.Watch(d, kOut);
    rig.Start();
  }
  ModuleRig rig;
  D* d;
  Feed* signal;
  Tap* out;
};

TEST(Delay, ModulationVoltageSetsTheDelay) {
  struct Case {
    bool delay2;
    float modulation;
    size_t delay;
  } cases[] = {
      {false, 0.5f, 63},  // +5 V: the longest delay, length - 1
      {false, -0.5f, 0},  // -5 V: none
      {false, 0.0f, 32},  // 0 V: half the buffer
      {false, 0.9f, 63},  // beyond +5 V: still the longest
      {false, -2.0f, 0},  // beyond -5 V: still none
      {true, 1.0f, 63},   // Delay2: 10 V longest
      {true, 0.0f, 0},    //         0 V none
      {true, 0.5f, 32},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<size_t, float>> got;
    if (c.delay2) {
      DelayRig<ug_delay2> t(c.modulation);
      t.rig.RunTo(512);
      got = NonZero(t.out->samples);
    } else {
      DelayRig<ug_delay> t(c.modulation);
      t.rig.RunTo(512);
      got = NonZero(t.out->samples);
    }
    ASSERT_EQ(got.size(), 1u) << c.delay2 << " " << c.modulation;
    EXPECT_EQ(got[0].first, 10 + c.delay) << c.delay2 << " " << c.modulation;
    EXPECT_EQ(got[0].second, 1.0f);
  }
}

TEST(Delay, InterpolationSplitsTheImpulseByTheReadFraction) {
  // (0.5 - m) x 64 = 10.25: offset 10, fraction 0.25, so the impulse comes
  // out 0.25 after 53 samples and 0.75 after 54.
  const float m = 0.5f - 10.25f / 64.0f;
  DelayRig<ug_delay> t(m, true);
  t.rig.RunTo(512);
  EXPECT_EQ(t.d->GetReadOffset(), 10);
  EXPECT_FLOAT_EQ(t.d->GetReadFraction(), 0.25f);
  const auto got = NonZero(t.out->samples);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 63u);
  EXPECT_FLOAT_EQ(got[0].second, 0.25f);
  EXPECT_EQ(got[1].first, 64u);
  EXPECT_FLOAT_EQ(got[1].second, 0.75f);

  // Without interpolation the fraction is ignored.
  DelayRig<ug_delay> plain(m, false);
  plain.rig.RunTo(512);
  const auto p = NonZero(plain.out->samples);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].first, 64u);
}

TEST(Delay, RunningModulationMovesTheReadPointSampleBySample) {
  // The modulation jumps from +5 V (delay 63) to 0 V (delay 32) at sample
  // 40, while the impulse written at 10 is in the buffer: it comes out at
  // 10 + 32.
  ModuleRig rig(64000.0f);
  auto* d = rig.Add<ug_delay>();
  rig.Drive(d, kIn, Impulse(4096, 10));
  std::vector<float> mod(4096, 0.5f);
  for (size_t i = 40; i < mod.size(); ++i) mod[i] = 0.0f;
  rig.Drive(d, kMod, mod);
  d->GetPlug(kTime)->SetDefaultText("0.001");
  rig.Defaults(d);
  Tap* out = rig.Watch(d, kOut);
  rig.Start();
  rig.RunTo(512);
  const auto got = NonZero(out->samples);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 42u);
}

TEST(Delay, ZeroDelayTimeIsAOneSampleBufferWithFeedback) {
  // Buffer of 1: the output is the input plus feedback x the last output.
  ModuleRig rig(64000.0f);
  auto* d = rig.Add<ug_delay>();
  rig.Drive(d, kIn, Impulse(4096, 3));
  rig.Hold(d, kFeedback, 0.5f);
  d->GetPlug(kTime)->SetDefaultText("0");
  rig.Defaults(d);
  Tap* out = rig.Watch(d, kOut);
  rig.Start();
  rig.RunTo(64);
  EXPECT_EQ(d->GetBufferLength(), 1);
  for (size_t i = 0; i < 20; ++i) {
    const float expected = i < 3 ? 0.0f : std::ldexp(1.0f, -static_cast<int>(i - 3));
    EXPECT_EQ(out->samples[i], expected) << i;
  }
}

TEST(Delay, DelayTimeSetsTheBufferLength) {
  struct Case {
    const char* seconds;
    int32_t length;
  } cases[] = {{"0.25", 11025}, {"20", 441000}, {"10", 441000}, {"0", 1}, {"-3", 1}, {"0.00001", 1}};
  for (const Case& c : cases) {
    ModuleRig rig(44100.0f);
    auto* d = rig.Add<ug_delay>();
    d->GetPlug(kTime)->SetDefaultText(c.seconds);
    rig.Defaults(d);
    rig.Start();
    rig.RunTo(1);
    EXPECT_EQ(d->GetBufferLength(), c.length) << c.seconds;
  }
}

TEST(Delay, NewDelayTimeClearsTheBufferAtItsSample) {
  ModuleRig rig(64000.0f);
  auto* d = rig.Add<ug_delay>();
  rig.Drive(d, kIn, Impulse(4096, 10));
  d->GetPlug(kTime)->SetDefaultText("0.001");
  rig.Defaults(d);
  Tap* out = rig.Watch(d, kOut);
  rig.Start();
  // At sample 50 the impulse is still in the buffer (due at 73).
  ModuleRig::SetParam<float>(d, kTime, 0.002f, 50);
  rig.RunTo(1024);
  EXPECT_EQ(d->GetBufferLength(), 128);
  EXPECT_TRUE(NonZero(out->samples).empty());
}

TEST(Delay, FullFeedbackRecirculatesWithoutDecayAndNeverSleeps) {
  ModuleRig rig(64000.0f);
  auto* d = rig.Add<ug_delay>();
  Feed* in = rig.Drive(d, kIn, Impulse(4096, 5));
  rig.Drive(d, kFeedback, std::vector<float>(1u << 16, 1.0f));  // running feedback, gain 1
  d->GetPlug(kTime)->SetDefaultText("0.001");
  rig.Defaults(d);
  Tap* out = rig.Watch(d, kOut);
  rig.Start();
  in->GetPlug(0)->TransmitState(200, ST_STATIC);  // the input stops
  rig.RunTo(20000);
  const auto got = NonZero(out->samples);
  // The first echo after 63 samples, then one every 64: the feedback
  // takes the output of the sample before.
  ASSERT_EQ(got.size(), (20000u - 68 - 1) / 64 + 1);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, 68 + 64 * i);
    EXPECT_EQ(got[i].second, 1.0f);
  }
  EXPECT_FALSE(d->sleeping);
}

TEST(Delay, StoppedInputSleepsAfterOneBufferOfSilence) {
  ModuleRig rig(64000.0f);
  auto* d = rig.Add<ug_delay>();
  Feed* in = rig.Drive(d, kIn, Impulse(4096, 5));
  // A gain below 0.5: the flush rounds the last echo to 0 (at 0.5 and
  // above a tail of one rounding step of the flush recirculates forever).
  rig.Hold(d, kFeedback, 0.25f);
  d->GetPlug(kTime)->SetDefaultText("0.001");
  rig.Defaults(d);
  Tap* out = rig.Watch(d, kOut);
  rig.Start();
  in->GetPlug(0)->TransmitState(100, ST_STATIC);
  rig.RunTo(8192);
  ASSERT_TRUE(d->sleeping);
  // The echoes fall every 64 samples until the flush ends them; the
  // output then announces its static value one buffer length later, at
  // the end of a piece.
  const auto got = NonZero(out->samples);
  ASSERT_GT(got.size(), 5u);
  EXPECT_FLOAT_EQ(got[1].second, 0.25f);
  const size_t lastEcho = got.back().first;
  ASSERT_FALSE(out->states.empty());
  EXPECT_EQ(out->states.end()[-2].second, ST_RUN);  // from Open on
  EXPECT_EQ(out->states.back().second, ST_STATIC);
  EXPECT_GE(out->states.back().first, lastEcho + 64);
  EXPECT_LE(out->states.back().first, lastEcho + 64 + 128);
  for (float v : out->samples) EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
}

TEST(DenormalCleaner, ZeroExponentSamplesBecomePlusZero) {
  struct Case {
    float in;
    float out;
  } cases[] = {
      {1e-38f, 0.0f},       {1e-39f, 0.0f}, {-1e-39f, 0.0f}, {-0.0f, 0.0f},        {FLT_MIN, FLT_MIN},
      {-FLT_MIN, -FLT_MIN}, {0.5f, 0.5f},   {-3.0f, -3.0f},  {INFINITY, INFINITY},
  };
  for (const Case& c : cases) {
    const float got = tw::CleanDenormal(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    EXPECT_FALSE(std::signbit(got) && c.out == 0.0f) << c.in << " gives -0";
  }
}

TEST(DenormalCleaner, CleansARunningSignalAndSleepsOnAStaticOne) {
  ModuleRig rig(44100.0f);
  auto* m = rig.Add<ug_denormal_stop>();
  Feed* in = rig.Drive(m, 0, {0.25f, 1e-39f, -1e-38f, -0.0f, 1.0f});
  Tap* out = rig.Watch(m, 1);
  rig.Start();
  in->GetPlug(0)->TransmitState(5, ST_STATIC);
  rig.RunTo(1024);
  const std::vector<float> expected = {0.25f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(out->samples[i], expected[i]) << i;
    EXPECT_FALSE(std::signbit(out->samples[i])) << i;
  }
  EXPECT_TRUE(m->sleeping);
}

}  // namespace
