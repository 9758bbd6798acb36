// Math modules: each operation in volts, the static-operand kernels, the
// zero rule of the multipliers, and a divisor of 0 V.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/Modules.h"
#include "tests/modules/logic/LogicFixture.h"

namespace {

using tw::test::logic::Bench;
using tw::test::logic::Probe;

// Runs two-input math modules in small graphs and compares plug 2, their output, with expected
// levels, where 1.0 stands for 10 V. The table test settles static inputs, and the next test uses
// such settled values as its reference for modules with one running input. The last two look at a
// static zero: as a factor it lets the product go to rest, as a divisor it must give 0.
struct Case {
  const char* id;
  float in1, in2;  // volts / 10; NaN: unwired (the pin's default)
  float out;
};

TEST(MathModules, EachOperationInVolts) {
  const float kUnwired = NAN;
  const Case kCases[] = {
      {"Ring Modulator", 0.5f, 0.2f, 0.1f},                                    // 5 V x 2 V / 10 = 1 V
      {"Level Adj", 0.5f, 0.2f, 0.1f},        {"Multiply", 0.5f, 0.2f, 1.0f},  // 10 V
      {"Divide", kUnwired, kUnwired, 0.1f},                                    // 8 V / 8 V = 1 V
      {"Divide", 0.6f, 0.2f, 0.3f},           {"Subtract", 0.3f, 0.5f, -0.2f},
      {"Quantiser", 0.0449f, 0.1f, 0.0f},  // step 1 V
      {"Quantiser", 0.05f, 0.1f, 0.1f},       {"Quantiser", -0.05f, 0.1f, 0.0f},
      {"Quantiser", -0.051f, 0.1f, -0.1f},    {"Quantiser", 0.0449f, 0.0f, 0.0449f},  // step 0 V: 1.0e-9
      {"Quantiser", 0.0449f, -1.0f, 0.0449f},
  };
  for (const Case& c : kCases) {
    Bench b;
    std::vector<std::pair<int, float>> in;
    // NaN is unequal even to itself, so the unwired marker needs isnan. A skipped input gets no
    // source and keeps the value text of its pin.
    if (!std::isnan(c.in1)) in.push_back({0, c.in1});
    if (!std::isnan(c.in2)) in.push_back({1, c.in2});
    EXPECT_NEAR(b.Settle(c.id, in, 2), c.out, 1e-7) << c.id << " " << c.in1 << " " << c.in2;
  }
}

TEST(MathModules, RunningAndStaticOperandsGiveTheSameResults) {
  // Input 1 runs through a ramp, input 2 static, and the other way round.
  auto ramp = [](uint32_t t) { return float(int(t % 200) - 100) / 250.0f; };
  for (const char* id : {"Divide", "Multiply", "Subtract", "Ring Modulator", "Quantiser"}) {
    for (int running : {0, 1}) {
      SCOPED_TRACE(std::string(id) + " running input " + std::to_string(running + 1));
      Bench b;
      ug_base* m = b.Make(id);
      b.Source(m, running)->Running(ramp);
      b.Source(m, 1 - running)->Steps({{0, 0.3f}});
      Probe* out = b.Listen(m, 2);
      b.Start();
      b.Run(400);
      // Samples 250 to 259 put the ramp between -0.2 and -0.164, well away from its zero at 300,
      // so a running divisor stays clear of the zero rule.
      for (uint32_t t = 250; t < 260; ++t) {
        Bench ref;
        const float x = ramp(t);
        // The reference is a fresh graph per sample with both operands static, so a running kernel
        // is measured against the settled result for the same pair.
        const float want = ref.Settle(id, {{running, x}, {1 - running, 0.3f}}, 2);
        ASSERT_NEAR(out->got[t], want, 1e-6) << t;
      }
    }
  }
}

TEST(MathModules, AStaticZeroMakesAProductStaticWhileTheOtherInputRuns) {
  Bench b;
  ug_base* m = b.Make("Multiply");
  b.Source(m, 0)->Running([](uint32_t t) { return std::sin(float(t)); });
  b.Source(m, 1)->Steps({{0, 0.0f}});
  Probe* out = b.Listen(m, 2);
  b.Start();
  b.Run(400);
  ASSERT_FALSE(out->states.empty());
  EXPECT_EQ(out->states.back().second, ST_STATIC);
  for (float y : out->got) ASSERT_EQ(y, 0.0f);
  // The module sleeps although input 1 still runs, since no value there can change a product with
  // 0.
  EXPECT_TRUE(m->sleeping);
}

TEST(MathModules, DivisionByZeroWritesZeroAndTheFilterItFeedsStaysFinite) {
  tw::RegisterModules();
  for (bool runningDividend : {false, true}) {
    Bench b;
    ug_base* div = b.Make("Divide");
    ug_base* filter = b.Make("SV Filter");
    ASSERT_NE(filter, nullptr);
    if (runningDividend)
      b.Source(div, 0)->Running([](uint32_t t) { return 0.5f * std::sin(float(t) * 0.01f); });
    else
      b.Source(div, 0)->Steps({{0, 0.5f}});
    b.Source(div, 1)->Steps({{0, 0.0f}});
    Probe* quotient = b.Listen(div, 2);
    b.Wire(div, 2, filter, 0);
    Probe* low = b.Listen(filter, 3);
    b.Start();
    b.Run(2000);
    // Plain float division would give infinity for 0.5 / 0 and NaN for the running dividend at t =
    // 0, where the sine is 0. Both would fail this exact comparison.
    for (float y : quotient->got) ASSERT_EQ(y, 0.0f);
    for (float y : low->got) ASSERT_TRUE(std::isfinite(y));
  }
}

}  // namespace
