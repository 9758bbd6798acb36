// Counts heap calls made while delays and filters run: after a warm-up,
// signals starting and stopping, parameter and pitch changes, settling,
// sleeping and waking must allocate nothing. The allocator of this test
// binary is replaced (tests/kit/AllocationCounter), so it is its own
// executable.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "modules/filters/ug_delay.h"
#include "modules/filters/ug_denormal_stop.h"
#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_allpass.h"
#include "modules/filters/ug_filter_sv.h"
#include "tests/kit/AllocationCounter.h"
#include "tests/modules/filters/DelayFilterFixture.h"

namespace {

using tw::test::Feed;
using tw::test::ModuleRig;
using tw::test::Sink;

TEST(DelayFilterAllocations, NoneWhileProcessingAfterWarmUp) {
  std::atomic<bool>& counting = tw::kit::AllocationCounting();
  std::atomic<long>& count = tw::kit::AllocationCount();
  count = 0;
  counting = true;
  int* volatile probe = new int(1);  // the hook counts in this binary
  delete probe;
  counting = false;
  ASSERT_EQ(count.load(), 1);

  ModuleRig rig(44100.0f);
  std::vector<float> noise(1u << 18);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<float>((i * 7919) % 200) / 100.0f - 1.0f;
  std::vector<float> sweep(1u << 18);
  for (size_t i = 0; i < sweep.size(); ++i) sweep[i] = -0.2f + static_cast<float>(i % 5000) / 3000.0f;

  Feed* signal = rig.g.Add<Feed>();
  signal->data = noise;
  Feed* pitch = rig.g.Add<Feed>();
  pitch->data = sweep;
  Sink* sink = rig.g.Add<Sink>();

  auto* delay = rig.Add<ug_delay>();
  auto* delay2 = rig.Add<ug_delay2>();
  auto* clean = rig.Add<ug_denormal_stop>();
  auto* lp = rig.Add<ug_filter_1pole>();
  auto* hp = rig.Add<ug_filter_1pole_hp>();
  auto* ap = rig.Add<ug_filter_allpass>();
  auto* sv = rig.Add<ug_filter_sv>();
  ug_base* modules[] = {delay, delay2, clean, lp, hp, ap, sv};
  for (ug_base* m : modules) ug_base::ConnectPlugs(signal->GetPlug(0), m->GetPlug(0));
  ug_base::ConnectPlugs(pitch->GetPlug(0), delay->GetPlug(1));
  ug_base::ConnectPlugs(pitch->GetPlug(0), lp->GetPlug(1));
  ug_base::ConnectPlugs(pitch->GetPlug(0), ap->GetPlug(1));
  ug_base::ConnectPlugs(pitch->GetPlug(0), sv->GetPlug(2));
  delay->GetPlug(4)->SetDefaultText("1");
  for (ug_base* m : modules) rig.Defaults(m);
  const int outputs[] = {2, 2, 1, 2, 2, 3, 3};
  for (int i = 0; i < 7; ++i) ug_base::ConnectPlugs(modules[i]->GetPlug(outputs[i]), sink->GetPlug(0));
  ug_base::ConnectPlugs(sv->GetPlug(6), sink->GetPlug(0));
  rig.Start();

  auto play = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      const uint32_t t = rig.g.master->m_clock;
      counting = true;
      if (b % 40 == 10) signal->GetPlug(0)->TransmitState(t + 30, ST_STATIC);  // the input stops
      if (b % 40 == 0) signal->GetPlug(0)->TransmitState(t + 3, ST_RUN);       // and starts again
      if (b % 9 == 0) pitch->GetPlug(0)->TransmitState(t + 7, b % 18 ? ST_RUN : ST_STATIC);
      if (b % 15 == 0) ModuleRig::SetParam<float>(delay, 3, b % 30 ? 0.05f : 0.2f, t + 11);
      if (b % 25 == 0) ModuleRig::SetParam<bool>(delay2, 4, b % 50 == 0, t + 100);
      rig.g.master->ProcessSamples(512);
      counting = false;
    }
  };
  play(400);  // warm-up, past the first settle checks and sleeps
  count = 0;
  play(600);
  EXPECT_EQ(count.load(), 0);
  EXPECT_EQ(rig.g.master->GetEventPool()->Overflows(), 0);
  EXPECT_NE(sink->sum, 0.0);
}

}  // namespace
