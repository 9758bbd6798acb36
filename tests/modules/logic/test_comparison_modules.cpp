// Comparator, monostable, random and sample and hold.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "modules/logic/ug_monostable.h"
#include "modules/logic/ug_random.h"
#include "tests/modules/logic/LogicFixture.h"

namespace {

using tw::test::logic::Bench;
using tw::test::logic::BoolSource;
using tw::test::logic::Probe;
using tw::test::logic::Pulses;

TEST(Comparator, OutputsTheHighLevelOnlyWhereAIsAboveB) {
  struct Case {
    float a, b;
    const char *hi, *lo;
    float out;
  };
  const Case kCases[] = {
      {0.2f, 0.3f, "5", "-5", -0.5f}, {0.3f, 0.2f, "5", "-5", 0.5f}, {0.3f, 0.3f, "5", "-5", -0.5f},
      {0.3f, 0.2f, "10", "0", 1.0f},  {0.2f, 0.3f, "10", "0", 0.0f}, {NAN, 0.3f, "5", "-5", -0.5f},
  };
  for (const Case& c : kCases) {
    Bench b;
    EXPECT_FLOAT_EQ(b.Settle("Comparator", {{0, c.a}, {1, c.b}}, 2, {{3, c.hi}, {4, c.lo}}), c.out)
        << c.a << " > " << c.b << " with " << c.hi << "/" << c.lo;
  }
}

// A monostable whose input follows `in` and whose pulse length is
// `volts`; returns the recorded output after `check` has seen the module.
std::vector<float> Pulse(float volts, std::function<float(uint32_t)> in, long samples,
                         const std::function<void(ug_monostable&)>& check = {}) {
  Bench b;
  auto* m = static_cast<ug_monostable*>(b.Make("Monostable"));
  b.Source(m, 0)->Running(std::move(in));
  b.Source(m, 1)->Steps({{0, volts / 10.0f}});
  Probe* out = b.Listen(m, 2);
  b.Start();
  b.Run(samples);
  if (check) check(*m);
  return out->got;
}

// [first high sample, length] of each pulse.
std::vector<std::pair<size_t, size_t>> Runs(const std::vector<float>& x) {
  std::vector<std::pair<size_t, size_t>> r;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] == 0.5f && (i == 0 || x[i - 1] != 0.5f)) r.push_back({i, 0});
    if (x[i] == 0.5f) ++r.back().second;
  }
  return r;
}

TEST(Monostable, PulseLengthsAndNoRetrigger) {
  using Runs_t = std::vector<std::pair<size_t, size_t>>;
  // 0 V: one sample.
  EXPECT_EQ(Runs(Pulse(0.0f, Pulses(100, 1000, 50, 1), 400)), (Runs_t{{100, 1}}));
  // 10 V: one second, also through a sleeping module.
  EXPECT_EQ(Runs(Pulse(10.0f, Pulses(100, 100000, 50, 1), 44100 + 400)), (Runs_t{{100, 44100}}));
  // A second rise 100 samples into a 10 ms pulse does not extend it.
  EXPECT_EQ(Runs(Pulse(0.1f, Pulses(100, 100, 50, 2), 1000)), (Runs_t{{100, 440}}));  // 0.01f x 44100 truncated
  // An input still high at the pulse's end starts nothing until it has
  // gone low and risen again.
  EXPECT_EQ(Runs(Pulse(0.01f, Pulses(100, 200, 150, 2), 1000)), (Runs_t{{100, 44}, {300, 44}}));
}

TEST(Monostable, AHugePulseLengthIsClampedAndHoldsHigh) {
  const auto out = Pulse(1.0e6f, Pulses(100, 1000000, 50, 1), 5000, [](ug_monostable& m) {
    EXPECT_TRUE(m.m_pulse);
    EXPECT_EQ(m.m_pulse_end, 100u + static_cast<uint32_t>(ug_monostable::kMaxPulse));
  });
  EXPECT_EQ(Runs(out), (std::vector<std::pair<size_t, size_t>>{{100, 4900}}));
}

TEST(Random, EachTrueTriggerEventStepsToANewValue) {
  Bench b;
  auto* m = static_cast<ug_random*>(b.Make("random"));
  auto* trig = b.g.Add<BoolSource>();
  b.Wire(trig, 0, m, 0);
  // true, true again, false, true.
  trig->changes = {{100, true}, {200, true}, {300, false}, {400, true}};
  Probe* out = b.Listen(m, 1);
  b.Start();
  b.Run(600);
  const std::vector<float>& y = out->got;
  for (size_t t : {50, 150, 250, 350, 450}) {
    ASSERT_GE(y[t], 0.0f);
    ASSERT_LE(y[t], 1.0f);
  }
  EXPECT_NE(y[150], y[99]);
  EXPECT_NE(y[250], y[150]);
  EXPECT_EQ(y[350], y[250]);  // false leaves the value
  EXPECT_NE(y[450], y[350]);
  // Steps at the events' samples.
  EXPECT_EQ(y[100], y[150]);
  EXPECT_EQ(y[99], y[50]);
}

TEST(Random, EachModuleKeepsItsOwnGenerator) {
  Bench b;
  auto* a = static_cast<ug_random*>(b.Make("random"));
  auto* c = static_cast<ug_random*>(b.Make("random"));
  b.Start();
  EXPECT_NE(a->m_rand_state, c->m_rand_state);
  // Drawing from one leaves the other's sequence alone.
  const uint32_t before = c->m_rand_state;
  for (int i = 0; i < 10; ++i) a->OnPlugStateChange(0, nullptr, ST_STATIC);
  EXPECT_EQ(c->m_rand_state, before);
}

TEST(SampleAndHold, CapturesOnTheRiseAboveZeroVolts) {
  Bench b;
  ug_base* m = b.Make("Sample and Hold");
  b.Source(m, 0)->Running([](uint32_t t) { return float(t) * 0.001f; });
  // Above 0 V from the start, 0.5 V to 1 V at 100, 0 V at 200, 2 V at 300.
  b.Source(m, 1)->Steps({{0, 0.05f}, {100, 0.1f}, {200, 0.0f}, {300, 0.2f}});
  Probe* out = b.Listen(m, 2);
  b.Start();
  b.Run(400);
  EXPECT_FLOAT_EQ(out->got[50], 0.0f);   // captured at the first sample
  EXPECT_FLOAT_EQ(out->got[150], 0.0f);  // no second capture while high
  EXPECT_FLOAT_EQ(out->got[250], 0.0f);
  EXPECT_FLOAT_EQ(out->got[350], 0.3f);
}

}  // namespace
