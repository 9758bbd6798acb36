// "LED Indicator" and "Peak Meter": the display value their twins read,
// period by period, and sleeping once a static input has been shown.
#include <gtest/gtest.h>

#include <memory>

#include "modules/controls/PanelControlModules.h"
#include "modules/display/ug_led.h"
#include "modules/display/ug_monitor.h"
#include "modules/display/Ctl_LED.h"
#include "tests/modules/display/MeterTestFixture.h"

namespace {

using namespace tw::test::mt;
using tw::test::Graph;

// Drives an LED or a peak meter with signals defined sample by sample and checks the display value
// at exact clock positions. The period is 44100 / 6 = 7350 samples, and the display timers are
// expected at its multiples, so many tests stop one sample past a multiple to include the timer
// that falls on it. DisplayGraph supplies the wiring, and its twin records each refreshed reading.
// A static input must end in sleep, and a new running state must wake the module. The last test
// repeats the timers at tiny sample rates.
constexpr long kPeriod = 44100 / 6;

template <class Module>
struct DisplayGraph {
  DisplayGraph() {
    in = g.Add<Signal>();
    // Only the LED gets a threshold source. For the peak meter the pointer stays null, since its
    // plug 1 is the response list and takes no audio.
    if constexpr (std::is_same_v<Module, ug_led>) threshold = g.Add<Signal>();
    m = g.template Add<Module>();
    twin = std::make_unique<Twin>(m);
    ug_base::ConnectPlugs(in->GetPlug(0), m->GetPlug(0));
    if (threshold) ug_base::ConnectPlugs(threshold->GetPlug(0), m->GetPlug(1));
  }
  // Runs up to (and including) sample time t - 1.
  void RunTo(long t) { Play(g, t - long(g.master->m_clock), 512, true); }
  float Display() const { return m->GetDisplayValue(); }
  Graph g;
  Signal* in;
  Signal* threshold = nullptr;
  Module* m;
  std::unique_ptr<Twin> twin;
};

TEST(LedIndicator, LightsOnlyAboveTheThreshold) {
  struct Case {
    float input;
    float display;
  };
  // The comparison is strict: 0.3333 equals the threshold and stays dark. It is also signed, so
  // -1.0 does not light it.
  for (const Case c : {Case{0.3333f, 0.0f}, Case{0.3334f, 100.0f}, Case{-1.0f, 0.0f}, Case{0.9f, 100.0f}}) {
    DisplayGraph<ug_led> d;
    d.threshold->Hold(0.3333f);
    const float level = c.input;
    d.in->f = [level](uint32_t t) { return t >= 1000 ? level : 0.0f; };
    d.g.Start();
    d.in->Run();
    // Processes samples 0 to 999, all still 0; the next call adds just sample 1000, and the LED
    // must light without waiting for a timer.
    d.RunTo(1000);
    EXPECT_EQ(d.Display(), 0.0f) << c.input;
    d.RunTo(1001);  // the block holding sample 1000 is scanned
    EXPECT_EQ(d.Display(), c.display) << c.input;
    EXPECT_EQ(d.twin->readings.back(), c.display) << "the twin reads it at its refresh";
  }
}

TEST(LedIndicator, StaysLitUntilAWholePeriodPassesWithoutASampleAbove) {
  DisplayGraph<ug_led> d;
  d.threshold->Hold(0.3333f);
  d.in->f = [](uint32_t t) { return t == 3000 ? 1.0f : 0.0f; };
  d.g.Start();
  d.in->Run();
  d.RunTo(3001);
  EXPECT_EQ(d.Display(), 100.0f);
  // The single loud sample, 3000, belongs to the first period, 0 to 7349. The second, 7350 to
  // 14699, is silent, so the LED goes out only at the timer on 14700.
  d.RunTo(2 * kPeriod);
  EXPECT_EQ(d.Display(), 100.0f) << "the next period is not over";
  d.RunTo(2 * kPeriod + 1);
  EXPECT_EQ(d.Display(), 0.0f);
}

TEST(LedIndicator, AStaticInputIsWatchedOneMorePeriodThenItSleeps) {
  DisplayGraph<ug_led> d;
  d.threshold->Hold(0.3333f);
  d.in->Hold(0.0f);
  d.g.Start();
  d.RunTo(kPeriod);
  EXPECT_FALSE(d.m->sleeping);
  d.RunTo(kPeriod + 512);
  EXPECT_TRUE(d.m->sleeping);
  EXPECT_FALSE(d.m->TimerPending());
  // A new input state starts it again.
  d.in->f = [](uint32_t) { return 0.5f; };
  // Changing f alone tells the module nothing; the running state sent here is what wakes it.
  d.in->Run();
  d.RunTo(kPeriod + 1024);
  EXPECT_FALSE(d.m->sleeping);
  EXPECT_EQ(d.Display(), 100.0f);
}

TEST(PeakMeter, DecibelDisplayRisesAtOnceAndFallsTwentyPerPeriod) {
  DisplayGraph<ug_peak_meter> d;
  d.in->f = [](uint32_t t) { return t < 20000 ? 0.5f : 0.0f; };
  d.g.Start();
  d.in->Run();
  d.RunTo(1);
  EXPECT_EQ(d.Display(), -21.0f) << "the first timer finds a peak of 0";
  d.RunTo(kPeriod + 1);
  EXPECT_FLOAT_EQ(d.Display(), 90.0f);
  // The signal ends at 20000, inside the third period (14700 to 22049), so the timer at 22050
  // still finds the peak and shows 90. From then on each period takes off 20, until -90 would
  // become -110 and the display stops at -100.
  const float falling[] = {90, 70, 50, 30, 10, -10, -30, -50, -70, -90, -100, -100};
  for (int i = 0; i < 12; ++i) {
    d.RunTo((3 + i) * kPeriod + 1);
    EXPECT_FLOAT_EQ(d.Display(), falling[i]) << "period " << 3 + i;
  }
  EXPECT_FALSE(d.m->sleeping) << "the input still runs";
}

TEST(PeakMeter, Responses) {
  struct Case {
    int16_t response;
    float peak;
    float display;
  };
  // Response 1 is linear, 0.25 giving 25, and a negative peak reads 0 instead of its magnitude.
  // Response 0 is the decibel scale.
  const Case cases[] = {{1, 0.25f, 25.0f}, {1, -0.5f, 0.0f}, {0, 1.0f, 96.77318f}, {0, 0.5f, 90.0f}};
  for (const Case& c : cases) {
    DisplayGraph<ug_peak_meter> d;
    d.m->GetPlug(1)->ListValue() = c.response;
    const float peak = c.peak;
    // A lone sample at 100 carries the peak, so a meter that looked only at the end of a period
    // would miss it.
    d.in->f = [peak](uint32_t t) { return t == 100 ? peak : 0.0f; };
    d.g.Start();
    d.in->Run();
    d.RunTo(kPeriod + 1);
    EXPECT_NEAR(d.Display(), c.display, 1e-3) << c.response << " " << c.peak;
  }
}

// The panel documents show their module's display value in hundredths: a
// peak meter on a steady 5 V reads 0.9, a lit LED 1.
TEST(IndicatorDocuments, ShowTheLevelTheirModulesMeasure) {
  tw::RegisterPanelControlModules();  // the documents' reader of display values
  DisplayGraph<ug_peak_meter> meter;
  meter.in->f = [](uint32_t) { return 0.5f; };
  DisplayGraph<ug_led> led;
  led.threshold->Hold(0.3333f);
  led.in->f = [](uint32_t) { return 0.5f; };
  // Each graph has its own master and clock, so they are started and run separately.
  for (auto* g : {&meter.g, &led.g}) g->Start();
  meter.in->Run();
  led.in->Run();
  meter.RunTo(kPeriod + 1);
  led.RunTo(kPeriod + 1);
  Ctl_PeakMeter meterDoc;
  Ctl_LED ledDoc;
  meterDoc.SetDspObject(meter.m);
  ledDoc.SetDspObject(led.m);
  meterDoc.Refresh();
  ledDoc.Refresh();
  EXPECT_FLOAT_EQ(meterDoc.GetNormalized(), 0.9f);
  EXPECT_DOUBLE_EQ(meterDoc.GetDoubleValue(0), 0.9);
  EXPECT_FLOAT_EQ(ledDoc.GetNormalized(), 1.0f);
  EXPECT_DOUBLE_EQ(ledDoc.GetDoubleValue(0), 1.0);
  // The modules belong to the graphs, so the documents let go of them before everything goes out
  // of scope.
  meterDoc.SetDspObject(nullptr);
  ledDoc.SetDspObject(nullptr);
}

TEST(PeakMeter, SettledOnAStaticInputItStopsAndARunningInputRestartsIt) {
  DisplayGraph<ug_peak_meter> d;
  d.m->GetPlug(1)->ListValue() = 1;
  d.in->Hold(0.25f);
  d.g.Start();
  // Three periods give the display time to settle on 25 and the timer to stop; sleep is checked
  // only after a further 1023 samples.
  d.RunTo(3 * kPeriod + 1);
  EXPECT_FLOAT_EQ(d.Display(), 25.0f);
  EXPECT_FALSE(d.m->TimerPending());
  d.RunTo(3 * kPeriod + 1024);
  EXPECT_TRUE(d.m->sleeping);
  d.in->f = [](uint32_t) { return 0.5f; };
  d.in->Run();
  // The clock stood at 23074, so this runs 13676 samples, more than one full period, which lets
  // the restarted timer pick up the new peak.
  d.RunTo(5 * kPeriod);
  EXPECT_TRUE(d.m->TimerPending());
  EXPECT_FLOAT_EQ(d.Display(), 50.0f);
}

}  // namespace

namespace {

// Timers whose period comes from the sample rate never stall: a rate of a
// few hertz, which would make a period of no samples, is refused by the
// master, and the timers go on at the rate it kept.
TEST(DisplayTimers, TinySampleRatesStillAdvance) {
  // Plays the same graph at the given rate and returns the LED's period, so runs at different
  // rates can be compared.
  auto run = [](float rate) {
    Graph g(512, rate);
    auto* in = g.Add<Signal>();
    in->f = [](uint32_t t) { return float(t % 3) * 0.3f; };
    auto* led = g.Add<ug_led>();
    auto* meter = g.Add<ug_peak_meter>();
    auto* mon = g.Add<ug_monitor>();
    mon->GetPlug(4)->DoubleValue() = 0.1;
    Twin twin(mon);
    ug_base::ConnectPlugs(in->GetPlug(0), led->GetPlug(0));
    ug_base::ConnectPlugs(in->GetPlug(0), meter->GetPlug(0));
    ug_base::ConnectPlugs(in->GetPlug(0), mon->GetPlug(2));
    g.Start();
    in->Run();
    Play(g, 4096);
    // All 4096 samples must have been processed; a timer that kept firing at the same sample would
    // never let the clock get there.
    EXPECT_EQ(g.master->m_clock, 4096u) << rate;
    EXPECT_GT(led->GetDisplayValue(), 0.0f) << rate;
    return led->Period();
  };
  const int kept = run(44100.0f);
  EXPECT_GE(kept, 1);
  // 5 / 6 of a sample would truncate to a period of 0. Equal periods show that the refused rates
  // had no effect on the timers.
  for (const float rate : {5.0f, 0.5f}) EXPECT_EQ(run(rate), kept) << rate;
}

}  // namespace
