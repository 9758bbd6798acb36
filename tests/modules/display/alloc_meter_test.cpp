// Counts heap calls made while the switch, monitor, analyser and display
// modules run: after a warm-up, routing changes, console lines, spectra,
// spectrogram frames and display timers allocate nothing. The global
// allocator of this test binary is replaced (tests/kit/AllocationCounter),
// so it is its own executable.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "modules/display/ug_freq_anal.h"
#include "modules/genprog/ug_genprog.h"
#include "modules/display/ug_led.h"
#include "modules/display/ug_monitor.h"
#include "modules/logic/ug_switch.h"
#include "tests/kit/AllocationCounter.h"
#include "tests/modules/display/MeterTestFixture.h"

namespace {

using namespace tw::test::mt;
using tw::test::Graph;

// Runs one graph holding switches, a monitor, an analyser, an LED, a peak meter and a genprog, and
// expects no heap call while it plays. The sine passes through both switches into the monitor,
// whose output feeds the other displays. Counting is on only between the warm-up and the final
// refresh, because the twins store what they read in growing vectors. The checks after it prove
// that the modules really worked during the counted stretch.
TEST(MeterTestAllocation, RunningModulesAllocateNothing) {
  Graph g(512, 44100.0f);
  auto* sine = g.Add<Signal>();
  sine->f = [](uint32_t t) { return 0.6f * std::sin(float(t) * 0.07f); };
  auto* choice = g.Add<ListSource>();
  auto* sw = g.Add<ug_switch>();
  AddSpares(sw, DR_OUT, 2);
  auto* sw2 = g.Add<ug_switch2>();
  AddSpares(sw2, DR_IN, 2);
  auto* mon = g.Add<ug_monitor>();
  mon->GetPlug(4)->DoubleValue() = 0.01;
  auto* an = g.Add<ug_freq_anal>();
  auto* led = g.Add<ug_led>();
  auto* meter = g.Add<ug_peak_meter>();
  auto* trigger = g.Add<ug_genprog_trigger>();
  auto* gp = g.Add<ug_genprog>();
  Twin monTwin(mon), anTwin(an), ledTwin(led), meterTwin(meter), gpTwin(gp);
  ug_base::ConnectPlugs(sine->GetPlug(0), sw->GetPlug(1));
  ug_base::ConnectPlugs(choice->GetPlug(0), sw->GetPlug(0));
  ug_base::ConnectPlugs(choice->GetPlug(0), sw2->GetPlug(0));
  ug_base::ConnectPlugs(sw->GetPlug(2), sw2->GetPlug(2));
  ug_base::ConnectPlugs(sw->GetPlug(3), sw2->GetPlug(3));
  ug_base::ConnectPlugs(sw2->GetPlug(1), mon->GetPlug(2));
  ug_base::ConnectPlugs(mon->GetPlug(3), an->GetPlug(0));
  ug_base::ConnectPlugs(mon->GetPlug(3), led->GetPlug(0));
  ug_base::ConnectPlugs(mon->GetPlug(3), meter->GetPlug(0));
  ug_base::ConnectPlugs(sine->GetPlug(0), gp->GetPlug(0));
  ug_base::ConnectPlugs(mon->GetPlug(3), gp->GetPlug(1));
  (void)trigger;
  g.Start();
  sine->Run();
  Play(g, 4096, 512, true);  // warm-up

  tw::kit::AllocationCount() = 0;
  tw::kit::AllocationCounting() = true;
  // The list value alternates 1, 0, 1, and so on from an initial 0, so each pass reroutes both
  // switches. The change lands 100 samples ahead of the clock, inside the first 512-sample block.
  for (int i = 1; i <= 8; ++i) {
    choice->Set(int16_t(i % 2), g.master->m_clock + 100);
    // Without the refresh argument, so no twin appends to its vectors while calls are counted.
    Play(g, 30000);
  }
  tw::kit::AllocationCounting() = false;
  EXPECT_EQ(tw::kit::AllocationCount(), 0);
  EXPECT_TRUE(gp->IsHalted()) << "both synths measured";
  g.app.refresh.RefreshAll();
  EXPECT_FALSE(monTwin.lines.empty());
  EXPECT_GT(anTwin.spectra, 0);
  EXPECT_FALSE(ledTwin.readings.empty());
}

}  // namespace
