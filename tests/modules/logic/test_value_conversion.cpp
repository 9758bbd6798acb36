// Value conversion and the volt meter: float to volts with smoothing,
// volts to float with meter ballistics, voltage to list, and the volt
// meter's published reading.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "modules/display/VoltMeterReading.h"
#include "modules/display/ug_volt_meter.h"
#include "modules/logic/ug_voltage_to_enum.h"
#include "modules/logic/ug_volts_to_float.h"
#include "tests/modules/logic/LogicFixture.h"

namespace {

using tw::test::logic::Bench;
using tw::test::logic::FloatSource;
using tw::test::logic::Probe;

TEST(FloatToVolts, SmoothingRampsAndAStartValueSteps) {
  struct Case {
    const char* smoothing;
    uint32_t at;  // when "Float In" becomes 1
    int ramp;     // samples to reach 1 V
  };
  const Case kCases[] = {{"2", 1000, 44100 / 32}, {"1", 1000, 4}, {"0", 1000, 1}, {"2", 0, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("smoothing ") + c.smoothing + " at " + std::to_string(c.at));
    Bench b;
    ug_base* m = b.Make("FloatToVolts");
    b.DocOf(m).pins[0].value = c.smoothing;
    auto* f = b.g.Add<FloatSource>();
    b.Wire(f, 0, m, 1);
    f->changes = {{c.at, 1.0f}};
    Probe* out = b.Listen(m, 2);
    b.Start();
    b.Run(c.at + 2000);
    const std::vector<float>& y = out->got;
    if (c.at > 0) {
      EXPECT_EQ(y[c.at - 1], 0.0f);
    }
    // Linear: sample at + k holds (k + 1) / ramp of the way.
    for (int k = 0; k < c.ramp; k += 1 + c.ramp / 7)
      EXPECT_NEAR(y[c.at + k], 0.1f * float(k + 1) / float(c.ramp), 1e-5) << k;
    EXPECT_FLOAT_EQ(y[c.at + c.ramp + 10], 0.1f);
    if (c.ramp > 1) {
      ASSERT_GE(out->states.size(), 2u);
      EXPECT_EQ(out->states[out->states.size() - 2], std::make_pair(c.at, ST_RUN));
      EXPECT_EQ(out->states.back(), std::make_pair(c.at + uint32_t(c.ramp) - 1, ST_STATIC));
    }
    EXPECT_TRUE(m->sleeping);
  }
}

TEST(VoltsToFloat, ResponsesSettleWhereAMeterWould) {
  struct Case {
    const char* response;
    std::function<float(uint32_t)> in;
    float out, tolerance;
  };
  auto steady10 = [](uint32_t) { return 1.0f; };
  auto silence = [](uint32_t) { return 0.0f; };
  auto sine10 = [](uint32_t t) { return std::sin(float(t) * 0.0627f); };
  const Case kCases[] = {
      {"2", steady10, 10.0f, 1e-3f},  // dB Peak of 10 V
      {"2", silence, -150.0f, 0.0f}, {"3", silence, 150.0f, 0.0f},
      {"6", sine10, 7.07f, 0.05f},    // Volts RMS of a 10 V peak sine
      {"5", steady10, 10.0f, 2e-3f},  // Volts DC Average, 0.1 s: within e^-8.9 at the last update
      {"4", steady10, 10.0f, 0.0f},   // Volts DC (Fast)
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.response);
    Bench b;
    auto* m = static_cast<ug_volts_to_float*>(b.Make("VoltsToFloat"));
    b.DocOf(m).pins[1].value = c.response;
    b.Source(m, 0)->Running(c.in);
    b.Start();
    b.Run(44100);
    EXPECT_NEAR(m->m_float_out, c.out, c.tolerance);
  }
}

TEST(VoltsToFloat, AStaticInputIsPublishedOnceAndTheModuleSleeps) {
  Bench b;
  auto* m = static_cast<ug_volts_to_float*>(b.Make("VoltsToFloat"));
  b.Source(m, 0)->Steps({{0, 0.5f}});
  b.Start();
  b.Run(4 * m->m_interval);
  EXPECT_FLOAT_EQ(m->m_float_out, 5.0f);
  EXPECT_TRUE(m->sleeping);
  EXPECT_FALSE(m->m_timer_armed);
}

TEST(VoltsToFloat, AnyUpdateRateKeepsTheTimerMoving) {
  Bench b;
  auto* m = static_cast<ug_volts_to_float*>(b.Make("VoltsToFloat"));
  for (int16_t rate : {int16_t(-1), int16_t(0), int16_t(10), int16_t(32767)}) {
    m->m_update_rate = rate;
    m->SetUpdateInterval();
    EXPECT_GE(m->m_interval, 1) << rate;
  }
}

TEST(VoltageToList, SelectsEntriesWithAWindowAroundEachOne) {
  // A running input holding each value for 100 samples; the entry
  // expected after each.
  const std::pair<float, int16_t> kSteps[] = {{0.0f, 0},  {0.44f, 0}, {0.45f, 1}, {1.0f, 2},
                                              {0.56f, 2}, {0.55f, 1}, {0.5f, 1},  {2.0f, 2}};
  Bench b;
  auto* m = static_cast<ug_voltage_to_enum*>(b.Make("Voltage To List"));
  b.DocOf(m).enumPin = 1;
  b.DocOf(m).enumList = "low,mid,high";
  b.Source(m, 0)->Running([&](uint32_t t) { return kSteps[std::min<size_t>(t / 100, std::size(kSteps) - 1)].first; });
  b.Start();
  for (auto [x, entry] : kSteps) {
    b.Run(100);
    EXPECT_EQ(m->m_output, entry) << x;
  }
}

TEST(VoltageToList, WithoutAListNothingIsEverSelected) {
  Bench b;
  auto* m = static_cast<ug_voltage_to_enum*>(b.Make("Voltage To List"));
  b.Source(m, 0)->Running([](uint32_t t) { return float(t % 300) / 100.0f; });
  b.Start();
  b.Run(1000);
  EXPECT_EQ(m->m_output, 0);
  EXPECT_TRUE(std::isinf(m->m_high) || m->m_high >= 1.0e8f);  // no window over an empty list
}

TEST(VoltMeter, PublishesItsReadingForTheTwinAtTheUpdateRate) {
  Bench b;
  auto* m = static_cast<ug_volt_meter*>(b.Make("Volt Meter"));
  b.DocOf(m).pins[2].value = "5";  // "Fast": every 44100 / 5 samples
  b.Source(m, 0)->Steps({{0, 0.5f}});
  b.Start();
  const tw::IVoltMeterReading& reading = *m;
  int refreshed = 0;
  for (int k = 0; k < 3; ++k) {
    b.Run(44100 / 5);
    b.g.app.refresh.RefreshAll();
    EXPECT_EQ(b.DocOf(m).refreshes, ++refreshed) << "update " << k;
  }
  b.Run(44100);
  EXPECT_NEAR(tw::VoltMeterVolts(reading.GetDisplayValue(), 0), 5.0f, 1e-3f);
  EXPECT_NEAR(tw::VoltMeterVolts(0.25f, 1), 5.0f, 1e-6f);  // AC RMS: the square root first
  // Once the average stops changing, an update publishes nothing and the
  // meter sleeps.
  b.Run(10 * 44100);
  EXPECT_TRUE(m->sleeping);
  EXPECT_FALSE(m->m_timer_armed);
}

}  // namespace
