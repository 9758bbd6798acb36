#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "modules/oscillators/OscWaveTables.h"
#include "modules/oscillators/ug_oscillator_pd.h"
#include "modules/oscillators/ug_test_tone.h"
#include "tests/modules/oscillators/OscFixture.h"

namespace {

using tw::test::osc::OscGraph;
using tw::test::osc::Signal;
using P = ug_oscillator_pd;

constexpr double kTwoPi = 6.283185307179586;

struct PdRig : OscGraph {
  PdRig(int16_t w1, int16_t w2, float depth, float pitch = 0.5f) {
    osc = g.Add<P>();
    osc->wave1 = w1;
    osc->wave2 = w2;
    pitchIn = Feed(osc, P::PN_PITCH, pitch);
    depthIn = Feed(osc, P::PN_DEPTH, depth);
    Record(osc, P::PN_OUT);
  }
  P* osc;
  Signal* pitchIn;
  Signal* depthIn;
};

double Cos(double cycles) { return 0.5 * std::cos(kTwoPi * cycles); }

// The curve value of each wave at phase v (0..1) and depth t, written out
// per wave from its breakpoints.
double Shape(int wave, double v, double t) {
  auto seg = [](double v, double x0, double x1, double y0, double y1) { return y0 + (y1 - y0) * (v - x0) / (x1 - x0); };
  switch (wave) {
    case 0: {  // Saw: knee at 0.5 - t/2
      const double k = 0.5 - 0.5 * t;
      return Cos(v < k ? seg(v, 0, k, 0, 0.5) : seg(v, k, 1, 0.5, 1));
    }
    case 3: {  // Dbl Sine: two cycles
      const double k = 0.5 - 0.5 * t;
      return Cos(v < k ? seg(v, 0, k, 0, 1) : seg(v, k, 1, 1, 2));
    }
    case 2: {  // Pulse: flat, ramp, flat
      const double a = 0.5 * t, b = 1 - 0.5 * t;
      return Cos(v < a ? 0 : v < b ? seg(v, a, b, 0, 1) : 1);
    }
    case 5: {  // Reso1: window falls 1 -> 0 over the cycle
      const double w = 1 - v;
      return 0.5 - 0.5 * w + w * Cos(v * (10 * t + 1));
    }
    default: return NAN;
  }
}

// Expected output with the DC blocker, for a static pitch; waves alternate
// each cycle when w2 >= 0.
std::vector<float> Expected(int w1, int w2, double t, size_t n, double rate = 44100.0) {
  const uint32_t inc = tw::OscPitchTableEntry(0, rate) >> 3;
  const float m = float(2.0 * std::sin(21.99115 / rate));
  std::vector<float> out(n);
  uint32_t ph = 0;
  int wave = w1;
  float dc = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = (ph >> 9) / 8388608.0;
    const float value = float(Shape(wave, v, t));
    out[i] = value - dc;
    dc += m * (value - dc);
    const uint32_t next = ph + inc;
    if (next < ph && w2 >= 0) wave = wave == w1 ? w2 : w1;
    ph = next;
  }
  return out;
}

TEST(PhaseDistOsc, WavesFollowTheirTransferCurves) {
  struct Case {
    int w1, w2;
    float depth;  // plug value
    double t;     // depth the curve sees
  } cases[] = {
      {0, -1, 0.0f, 0.0},                                            // Saw at depth 0: a pure cosine
      {3, -1, 0.0f, 0.0},                                            // Dbl Sine at depth 0: two cycles per period
      {0, -1, 0.5f, 0.5},  {2, -1, 0.6f, 0.6}, {0, -1, 1.0f, 0.97},  // above 9.7 V acts as 9.7 V
      {0, -1, -0.3f, 0.0},                                           // negative depth counts as 0
      {5, -1, 0.3f, 0.3},                                            // resonant
      {0, 3, 0.0f, 0.0},                                             // Saw and Dbl Sine alternate cycle by cycle
  };
  for (const Case& c : cases) {
    PdRig r(int16_t(c.w1), int16_t(c.w2), c.depth);
    r.Start();
    r.RunTo(1024);
    const std::vector<float> want = Expected(c.w1, c.w2, c.t, 1024);
    for (size_t i = 0; i < 1024; ++i)
      ASSERT_NEAR(r.Out()[i], want[i], 2e-4) << "wave " << c.w1 << "/" << c.w2 << " depth " << c.depth << " at " << i;
  }
}

TEST(PhaseDistOsc, MutesAboveTheCosineBoundUntilThePitchFalls) {
  PdRig r(0, -1, 0.0f, 0.0f);
  r.osc->freq_scale = 1;                                             // 1 V/kHz
  r.pitchIn->fn = [](uint32_t t) { return t < 640 ? 2.0f : 0.1f; };  // 20 kHz, then 1 kHz
  r.Start();
  r.pitchIn->Run();
  r.RunTo(1280);
  for (size_t i = 0; i < 640; ++i) ASSERT_EQ(r.Out()[i], 0.0f) << i;
  double energy = 0;
  for (size_t i = 704; i < 1280; ++i) energy += r.Out()[i] * r.Out()[i];
  EXPECT_GT(energy / 576, 0.05);
  EXPECT_FALSE(r.osc->sleeping);
}

TEST(PhaseDistOsc, DcBlockerRemovesTheResonantOffset) {
  // Reso1 at depth 0 averages well above 0 before the blocker.
  PdRig r(5, -1, 0.0f);
  r.Start();
  const size_t n = 44100;
  r.RunTo(n);
  double mean = 0;
  for (size_t i = n - 4410; i < n; ++i) mean += r.Out()[i];
  EXPECT_NEAR(mean / 4410, 0.0, 0.002);
  for (size_t i = n - 4410; i < n; ++i) ASSERT_TRUE(std::isnormal(r.Out()[i]) || r.Out()[i] == 0.0f);
}

TEST(PhaseDistOsc, WaveChangeRebuildsTheCurve) {
  PdRig r(0, -1, 0.0f);
  tw::test::osc::ListSignal* w1 = r.FeedList(r.osc, P::PN_WAVE1, 0);
  r.Start();
  r.RunTo(64);
  w1->Set(3);
  r.RunTo(128);
  EXPECT_EQ(r.osc->breakpoint_count, 3);
  EXPECT_EQ(r.osc->breakpoints[2].b, 2.0f);
  // Out-of-range list values fall back to the first wave and to none.
  r.osc->wave1 = 42;
  r.osc->wave2 = -7;
  r.osc->BuildBreakpoints();
  EXPECT_EQ(r.osc->breakpoint_count, 3);
  EXPECT_EQ(r.osc->wave_starts[1], 0);
}

TEST(TestTone, PlaysAThousandHertzSine) {
  for (float rate : {44100.0f, 48000.0f}) {
    OscGraph gr(rate);
    ug_test_tone* tone = gr.g.Add<ug_test_tone>();
    gr.Record(tone, 0);
    gr.Start();
    gr.RunTo(4800);
    for (size_t i = 0; i < 4800; ++i)
      ASSERT_NEAR(gr.Out()[i], 0.5 * std::sin(kTwoPi * 1000.0 * (i + 1) / rate), 2e-4) << i << " @" << rate;
    EXPECT_FALSE(tone->sleeping);
  }
}

}  // namespace
