// Exact outputs of the per-sample filter and delay kernels, pinned so that
// a rewrite for speed keeps every bit: each module runs on a fixed noisy
// signal with its controls either held (the static kernel) or moving every
// sample (the modulated kernel), then with the signal stopped (the decay
// and hold paths), and every sample of every watched output is hashed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "modules/filters/ug_delay.h"
#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_allpass.h"
#include "modules/filters/ug_filter_eq_parametric.h"
#include "modules/filters/ug_filter_sv.h"
#include "modules/oscillators/ug_oscillator2.h"
#include "tests/kit/SampleHash.h"
#include "tests/modules/filters/DelayFilterFixture.h"
#include "tests/modules/oscillators/OscFixture.h"

namespace {

using tw::test::ModuleRig;
using tw::test::Tap;

// Plug indexes of the modules' pin lists.
enum { kSvSignal = 0, kSvLowPass = 3, kSvHighPass, kSvBandPass, kSvBandReject };
enum { kDelayIn = 0, kDelayModulation, kDelayOut, kDelayTime, kDelayInterpolate, kDelayFeedback };

constexpr int kRun = 6000;    // samples of signal
constexpr int kTotal = 9000;  // then silence

std::vector<float> Noise(float amp) {
  std::vector<float> v(kRun);
  uint32_t seed = 777;
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int32_t>(seed)) * (amp / 2147483648.0f);
  }
  return v;
}

// A control voltage moving every sample around centre, long enough for the
// whole run.
std::vector<float> Sweep(float centre, float depth, float rate) {
  std::vector<float> v(kTotal + 1024);
  for (size_t i = 0; i < v.size(); ++i) v[i] = centre + depth * std::sin(static_cast<float>(i) * rate);
  return v;
}

struct Control {
  int plug;
  float held;   // used when the case holds its controls
  float depth;  // of the sweep when it moves them
  float rate;   // radians per sample of the sweep
};

struct Case {
  const char* name;
  std::function<ug_base*(ModuleRig&)> make;
  int signalPlug;
  std::vector<Control> controls;
  std::vector<int> outputs;
  bool modulated;
  uint64_t hash;
  std::function<void(ug_base*)> parameters = nullptr;  // set after the defaults
};

template <class M>
std::function<ug_base*(ModuleRig&)> Make() {
  return [](ModuleRig& r) -> ug_base* { return r.Add<M>(); };
}

uint64_t Render(const Case& c) {
  ModuleRig rig(44100.0f);
  ug_base* m = c.make(rig);
  rig.Drive(m, c.signalPlug, Noise(0.8f));
  for (const Control& k : c.controls) {
    if (c.modulated)
      rig.Drive(m, k.plug, Sweep(k.held, k.depth, k.rate));
    else
      rig.Hold(m, k.plug, k.held);
  }
  rig.Defaults(m);
  if (c.parameters) c.parameters(m);
  std::vector<Tap*> taps;
  for (int o : c.outputs) taps.push_back(rig.Watch(m, o));
  rig.Start();
  rig.RunTo(kTotal);
  std::vector<float> all;
  for (Tap* t : taps) all.insert(all.end(), t->samples.begin(), t->samples.end());
  EXPECT_EQ(all.size(), c.outputs.size() * kTotal);
  EXPECT_NE(std::count(all.begin(), all.end(), 0.0f), static_cast<long>(all.size())) << "silent output";
  return tw::kit::HashSampleBits(all);
}

TEST(KernelOutputs, FiltersAndDelaysKeepTheirExactOutput) {
  using P1 = ug_filter_1pole;
  using AP = ug_filter_allpass;
  using EQ = ug_filter_eq_parametric;
  using SV = ug_filter_sv;
  using DL = ug_delay;
  // One-pole: signal 0, pitch 1, output 2; all-pass: signal 0, pitch 1,
  // resonance 2, output 3.
  const Control onePolePitch{1, 0.55f, 0.3f, 0.002f};
  const std::vector<Control> allPass{{1, 0.5f, 0.3f, 0.002f}, {2, 0.4f, 0.3f, 0.0007f}};
  const std::vector<Control> eq{{EQ::PN_PITCH, 0.5f, 0.25f, 0.002f},
                                {EQ::PN_RESONANCE, 0.3f, 0.2f, 0.0007f},
                                {EQ::PN_BOOST, 0.4f, 0.5f, 0.0011f}};
  const std::vector<Control> sv{{1, 0.55f, 0.3f, 0.002f}, {2, 0.6f, 0.3f, 0.0007f}};
  // A 10 ms delay line, read with or without interpolation; the modulation
  // input moves the read point, the feedback input sets the gain.
  const std::vector<Control> delay{{kDelayModulation, 0.13f, 0.3f, 0.003f}, {kDelayFeedback, 0.5f, 0.3f, 0.001f}};
  const auto shortDelay = [](bool interpolate) {
    return [interpolate](ug_base* m) {
      ModuleRig::SetParam(m, kDelayTime, 0.01f, 0);
      ModuleRig::SetParam(m, kDelayInterpolate, interpolate, 0);
    };
  };
  const std::vector<Case> cases = {
      {"one-pole low-pass", Make<P1>(), 0, {onePolePitch}, {2}, false, 14197074488928280519ull},
      {"one-pole low-pass, moving pitch", Make<P1>(), 0, {onePolePitch}, {2}, true, 10468726174419203390ull},
      {"one-pole high-pass", Make<ug_filter_1pole_hp>(), 0, {onePolePitch}, {2}, false, 7610265481731292152ull},
      {"one-pole high-pass, moving pitch",
       Make<ug_filter_1pole_hp>(),
       0,
       {onePolePitch},
       {2},
       true,
       8235820761225498394ull},
      {"all-pass", Make<AP>(), 0, allPass, {3}, false, 12949010482728736842ull},
      {"all-pass, moving controls", Make<AP>(), 0, allPass, {3}, true, 1947440866746634048ull},
      {"parametric EQ", Make<EQ>(), EQ::PN_SIGNAL, eq, {EQ::PN_OUTPUT}, false, 7783668753620968501ull},
      {"parametric EQ, moving controls", Make<EQ>(), EQ::PN_SIGNAL, eq, {EQ::PN_OUTPUT}, true, 6235635314808188401ull},
      {"state-variable low-pass", Make<SV>(), kSvSignal, sv, {kSvLowPass}, false, 11466097084977454801ull},
      {"state-variable low-pass, moving controls",
       Make<SV>(),
       kSvSignal,
       sv,
       {kSvLowPass},
       true,
       10942798277496910895ull},
      {"state-variable high-pass", Make<SV>(), kSvSignal, sv, {kSvHighPass}, false, 14948410817753204926ull},
      {"state-variable, every output, moving controls",
       Make<SV>(),
       kSvSignal,
       sv,
       {kSvLowPass, kSvHighPass, kSvBandPass, kSvBandReject},
       true,
       14074059716714938567ull},
      {"delay", Make<DL>(), kDelayIn, delay, {kDelayOut}, false, 17528755872053494871ull, shortDelay(false)},
      {"delay, moving read point and feedback",
       Make<DL>(),
       kDelayIn,
       delay,
       {kDelayOut},
       true,
       9767646704716830186ull,
       shortDelay(false)},
      {"delay, interpolated",
       Make<DL>(),
       kDelayIn,
       delay,
       {kDelayOut},
       false,
       5003582709038763665ull,
       shortDelay(true)},
      {"delay, interpolated, moving read point and feedback",
       Make<DL>(),
       kDelayIn,
       delay,
       {kDelayOut},
       true,
       11059160921235521624ull,
       shortDelay(true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t h = Render(c);
    EXPECT_EQ(h, c.hash);
  }
}

// The oscillator's table kernels with the pitch moving every sample (a
// slow sweep across several band tables), alone, with pulse-width
// modulation, and with phase modulation.
TEST(KernelOutputs, OscillatorWithMovingPitchKeepsItsExactOutput) {
  using tw::test::osc::OscGraph;
  struct Case {
    const char* name;
    int16_t wave;
    bool pwm, pm;
    uint64_t hash;
  } cases[] = {
      {"saw", ug_oscillator2::WS_SAW, false, false, 11807442019657291225ull},
      {"pulse, moving width", ug_oscillator2::WS_PULSE, true, false, 2274817984903058074ull},
      {"sine, phase modulated", ug_oscillator2::WS_SINE, false, true, 7329130291237626749ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OscGraph g;
    auto* osc = g.g.Add<ug_oscillator2>();
    osc->waveform = c.wave;
    auto* pitch = g.Feed(osc, ug_oscillator2::PN_PITCH, 0.5f);
    pitch->fn = [](uint32_t t) { return 0.3f + 0.5f * float(t % 8000) / 8000.0f; };
    auto* width = g.Feed(osc, ug_oscillator2::PN_PULSE_WIDTH, 0.0f);
    if (c.pwm) width->fn = [](uint32_t t) { return 0.8f * std::sin(float(t) * 0.001f); };
    auto* pm = g.Feed(osc, ug_oscillator2::PN_PHASE_MOD, 0.0f);
    if (c.pm) pm->fn = [](uint32_t t) { return 0.3f * std::sin(float(t) * 0.05f); };
    g.Feed(osc, ug_oscillator2::PN_PM_DEPTH, c.pm ? 0.5f : 0.0f);
    g.Record(osc, ug_oscillator2::PN_OUT);
    g.Start();
    pitch->Run();
    if (c.pwm) width->Run();
    if (c.pm) pm->Run();
    g.RunTo(8000);
    EXPECT_EQ(tw::kit::HashSampleBits(g.Out()), c.hash);
  }
}

}  // namespace
