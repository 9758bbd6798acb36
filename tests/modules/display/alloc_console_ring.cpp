// A module printing 1000 lines per block into the console ring makes no
// heap call and takes no lock; what does not fit is counted.
#include <gtest/gtest.h>

#include <cstdio>

#include "modules/display/ConsoleLineRing.h"
#include "tests/kit/AllocationCounter.h"

namespace {

TEST(ConsoleRingAllocation, AThousandLinesPerBlockAllocateAndLockNothing) {
  auto* ring = new tw::ConsoleLineRing;
  char line[64];
  tw::kit::AllocationCount() = 0;
  tw::kit::BlockingLockCount() = 0;
  tw::kit::AllocationCounting() = true;
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(line, sizeof(line), "value %d\n", i);
    ring->Put(line);
  }
  tw::kit::AllocationCounting() = false;
  EXPECT_EQ(tw::kit::AllocationCount().load(), 0);
  EXPECT_EQ(tw::kit::BlockingLockCount().load(), 0);
  EXPECT_EQ(ring->Dropped(), 1000u - tw::ConsoleLineRing::kLines);
  delete ring;
}

}  // namespace
