// Counts heap calls made while filters and wave shapers run: after a
// warm-up, modulated cutoffs, settle checks, a stopping input and sleep
// must allocate nothing. The global allocator of this test binary is
// replaced (tests/kit/AllocationCounter), so it is its own executable.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "modules/filters/ug_filter_biquad.h"
#include "modules/filters/ug_filter_eq_parametric.h"
#include "modules/filters/ug_wave_shaper.h"
#include "tests/kit/AllocationCounter.h"
#include "tests/modules/filters/FilterShaperFixture.h"

namespace {

using tw::test::Graph;
using tw::test::SequenceSource;
using tw::test::Sink;

TEST(FilterShaperAllocation, RunningAndSleepingAllocateNothing) {
  Graph g(512, 44100.0f);
  auto* sig = g.Add<SequenceSource>();
  auto* lfo = g.Add<SequenceSource>();
  auto* res = g.Add<SequenceSource>();
  auto* text = g.Add<tw::test::TextSource>();
  text->text = "x*x/5 - 1";
  auto* moog = g.Add<ug_filter_biquad>();
  auto* eq = g.Add<ug_filter_eq_parametric>();
  auto* ws = g.Add<ug_wave_shaper2>();
  auto* sink = g.Add<Sink>();
  for (int i = 0; i < 4 * 44100; ++i) {
    sig->samples.push_back(0.5f * std::sin(i * 0.05f));
    lfo->samples.push_back(0.2f + 0.35f * std::sin(i * 0.0003f));  // negative pitches too
  }
  res->hold = 0.5f;
  ug_base::ConnectPlugs(sig->GetPlug(0), moog->GetPlug(ug_filter_biquad::PN_SIGNAL));
  ug_base::ConnectPlugs(lfo->GetPlug(0), moog->GetPlug(ug_filter_biquad::PN_PITCH));
  ug_base::ConnectPlugs(res->GetPlug(0), moog->GetPlug(ug_filter_biquad::PN_RESONANCE));
  ug_base::ConnectPlugs(moog->GetPlug(ug_filter_biquad::PN_OUTPUT), eq->GetPlug(ug_filter_eq_parametric::PN_SIGNAL));
  ug_base::ConnectPlugs(lfo->GetPlug(0), eq->GetPlug(ug_filter_eq_parametric::PN_PITCH));
  ug_base::ConnectPlugs(res->GetPlug(0), eq->GetPlug(ug_filter_eq_parametric::PN_RESONANCE));
  ug_base::ConnectPlugs(res->GetPlug(0), eq->GetPlug(ug_filter_eq_parametric::PN_BOOST));
  ug_base::ConnectPlugs(eq->GetPlug(ug_filter_eq_parametric::PN_OUTPUT), ws->GetPlug(ug_wave_shaper::PN_IN));
  ug_base::ConnectPlugs(text->GetPlug(0), ws->GetPlug(ug_wave_shaper::PN_SHAPE));
  ug_base::ConnectPlugs(ws->GetPlug(ug_wave_shaper::PN_OUT), sink->GetPlug(0));
  g.Start();
  sig->Run();
  lfo->Run();
  tw::test::RunSamples(g, 4096);  // warm-up

  tw::kit::AllocationCount() = 0;
  tw::kit::AllocationCounting() = true;
  tw::test::RunSamples(g, 2 * 44100);
  sig->samples.resize(sig->played);  // from here on both hold still
  lfo->samples.resize(lfo->played);
  lfo->hold = 0.3f;
  sig->Stop();
  lfo->Stop();
  tw::test::RunSamples(g, 5 * 44100);
  tw::kit::AllocationCounting() = false;
  EXPECT_EQ(tw::kit::AllocationCount(), 0);
  EXPECT_TRUE(moog->sleeping);
  EXPECT_TRUE(eq->sleeping);
  EXPECT_TRUE(std::isfinite(sink->sum));
}

}  // namespace
