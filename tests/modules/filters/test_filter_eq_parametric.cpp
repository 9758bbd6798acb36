#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "modules/filters/ug_filter_eq_parametric.h"
#include "tests/modules/filters/FilterShaperFixture.h"

namespace {

using tw::test::FilterGraph;
using tw::test::RunSamples;
using EqGraph = FilterGraph<ug_filter_eq_parametric>;

// The peaking band as a difference equation, coefficients computed from
// a centre frequency (Hz), a bandwidth (octaves) and a gain (dB).
struct ReferenceBand {
  ReferenceBand(double f0, double octaves, double db, double rate) {
    const double A = std::pow(10.0, db / 40.0);
    const double w0 = 2.0 * M_PI * f0 / rate;
    const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / std::sin(w0));
    const double a0 = 1.0 + alpha / A;
    b0 = static_cast<float>((1.0 + alpha * A) / a0);
    b1 = a1 = static_cast<float>(-2.0 * std::cos(w0) / a0);
    b2 = static_cast<float>((1.0 - alpha * A) / a0);
    a2 = static_cast<float>((1.0 - alpha / A) / a0);
  }
  float Step(float x) {
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  float b0, b1, b2, a1, a2;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

struct Settings {
  float rate;
  int16_t freqScale;
  float pitch, res, boost;
};

EqGraph& StartWith(EqGraph& m, const Settings& s, bool modulated) {
  m.f->m_freq_scale = s.freqScale;
  m.pitch->hold = s.pitch;
  m.res->hold = s.res;
  m.boost->hold = s.boost;
  m.g.Start();
  m.sig->Run();
  if (modulated) {
    m.pitch->Run();
    m.res->Run();
    m.boost->Run();
  }
  return m;
}

TEST(ParametricEq, ImpulseResponseFollowsThePeakingBand) {
  struct Case {
    Settings s;
    bool modulated;
    double f0, octaves, db;
  } cases[] = {
      {{44100, 0, 0.5f, 0.1f, 0.06f}, false, 440.0, 1.0, 6.0},       // 5 V, one octave, +6 dB
      {{44100, 0, 0.5f, 0.1f, 0.06f}, true, 440.0, 1.0, 6.0},        // the same, modulated kernel
      {{48000, 1, 0.2f, 0.05f, -0.12f}, false, 2000.0, 0.5, -12.0},  // 1 V per kHz, a cut
      {{44100, 1, 3.0f, 0.1f, 0.05f}, false, 30000.0, 1.0, 5.0},     // above half the rate: not limited
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f0 << " Hz, " << c.db << " dB, modulated " << c.modulated);
    EqGraph m(c.s.rate);
    m.sig->samples = {1.0f};
    StartWith(m, c.s, c.modulated);
    RunSamples(m.g, 300);
    ReferenceBand ref(c.f0, c.octaves, c.db, c.s.rate);
    ASSERT_EQ(m.cap->got.size(), 300u);
    for (int i = 0; i < 300; ++i) ASSERT_NEAR(m.cap->got[i], ref.Step(i == 0 ? 1.0f : 0.0f), 2e-5f) << i;
  }
}

TEST(ParametricEq, SixDbOfBoostAtTheCentre) {
  EqGraph m(44100);
  for (int i = 0; i < 44100; ++i)
    m.sig->samples.push_back(0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 44100)));
  StartWith(m, {44100, 0, 0.5f, 0.1f, 0.06f}, false);
  RunSamples(m.g, 44100);
  double in = 0, out = 0;
  for (int i = 22050; i < 44100; ++i) {
    in += double(m.sig->samples[i]) * m.sig->samples[i];
    out += double(m.cap->got[i]) * m.cap->got[i];
  }
  EXPECT_NEAR(10.0 * std::log10(out / in), 6.0, 0.05);
}

// No gain, no bandwidth or a centre at 0 Hz (where the bandwidth formula
// divides 0 by 0) leave the signal as it is.
TEST(ParametricEq, FlatSettingsPassTheSignal) {
  const Settings flat[] = {
      {44100, 0, 0.5f, 0.1f, 0.0f},  // Boost/Cut 0 V
      {44100, 0, 0.5f, 0.0f, 0.5f},  // Resonance 0 V
      {44100, 1, 0.0f, 0.1f, 0.5f},  // 0 Hz
  };
  for (const Settings& s : flat) {
    SCOPED_TRACE(testing::Message() << "pitch " << s.pitch << ", res " << s.res << ", boost " << s.boost);
    EqGraph m(s.rate);
    for (int i = 0; i < 512; ++i) m.sig->samples.push_back(std::sin(i * 0.37f) * 0.8f);
    StartWith(m, s, false);
    RunSamples(m.g, 512);
    for (int i = 0; i < 512; ++i) ASSERT_NEAR(m.cap->got[i], m.sig->samples[i], 5e-5f) << i;
  }
}

TEST(ParametricEq, SettlesOnAStaticInputWakesWhenItRunsAndHoldsItsValueWhenItStops) {
  EqGraph m(44100);
  m.sig->hold = 0.3f;
  m.pitch->hold = 0.5f;
  m.res->hold = 0.1f;
  m.boost->hold = 0.06f;
  m.g.Start();
  RunSamples(m.g, 46000);  // the check one second after the input's first state
  EXPECT_TRUE(m.f->sleeping);
  EXPECT_EQ(m.cap->got.back(), 0.3f);
  EXPECT_EQ(m.cap->states.back().second, ST_STOP);

  m.sig->hold = 0.0f;
  m.sig->samples.assign(m.sig->played + 1, 0.0f);
  m.sig->samples.back() = 1.0f;  // an impulse at the wake-up
  m.sig->Run();
  RunSamples(m.g, 2048);
  EXPECT_FALSE(m.f->sleeping);
  EXPECT_EQ(m.cap->states.back().second, ST_RUN);
  ReferenceBand ref(440.0, 1.0, 6.0, 44100);
  ref.x1 = ref.x2 = ref.y1 = ref.y2 = 0.3f;  // it slept after a second of 0.3 at its input
  const size_t start = m.cap->got.size() - 2048;
  for (int i = 0; i < 2048; ++i) ASSERT_NEAR(m.cap->got[start + i], ref.Step(i == 0 ? 1.0f : 0.0f), 2e-5f) << i;

  m.sig->hold = -0.2f;
  m.sig->Stop();
  RunSamples(m.g, 44100 + 1024);
  EXPECT_TRUE(m.f->sleeping);
  EXPECT_EQ(m.cap->got.back(), -0.2f);
  EXPECT_EQ(m.cap->states.back().second, ST_STOP);
}

}  // namespace
