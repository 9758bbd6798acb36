// A list control's DSP module maps controller and host values onto its
// list, and its value back for MIDI automation, on the audio thread: with a
// list text longer than any short-string buffer neither allocates. The
// global allocator of this test binary is replaced
// (tests/kit/AllocationCounter).
#include <gtest/gtest.h>

#include <atomic>

#include "modules/controls/PanelControlModules.h"
#include "tests/kit/AllocationCounter.h"
#include "tests/engine/EngineFixture.h"

namespace {

TEST(ListEntryAllocation, ControllerValuesAndNormalisedReadsAllocateNothing) {
  tw::test::Graph g(64);
  auto* combo = g.Add<ug_combobox>();
  combo->SetListText("Sine=0,Saw,Ramp,Triangle,Pulse,White Noise,Pink Noise=9");
  g.Start();
  std::atomic<long>& count = tw::kit::AllocationCount();
  std::atomic<bool>& counting = tw::kit::AllocationCounting();
  float sum = 0.0f;
  count.store(0);
  counting.store(true);
  for (int i = 0; i <= 20; ++i) {
    combo->OnControllerValue(float(i) / 20.0f);
    sum += combo->GetNormalizedValue();
  }
  counting.store(false);
  EXPECT_EQ(count.load(), 0);
  EXPECT_EQ(combo->m_value, 9) << "the last entry";
  EXPECT_GT(sum, 0.0f);
}

}  // namespace
