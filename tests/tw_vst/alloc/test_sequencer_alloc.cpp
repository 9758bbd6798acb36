// Counts heap calls on the audio thread while the GUI thread edits a step
// sequencer document of a playing project: the edits publish new pattern
// snapshots and flag reloads, so bars are refilled at bar starts on the
// audio thread. After a warm-up, nothing in the audio callback may
// allocate or take a blocking lock.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/kit/AllocationCounter.h"
#include "tests/tw_vst/SequencerEditing.h"

namespace {

TEST(StepSequencerAllocation, NoHeapCallOnTheAudioThreadWhileTheGuiEdits) {
  tw::test::DocPlugin p(tw::test::SequencerVoiceProject());
  ASSERT_NE(p.effect, nullptr);
  CPattSeq* seq = tw::test::FindSequencer(p);
  ASSERT_NE(seq, nullptr);
  std::atomic<bool>& counting = tw::kit::AllocationCounting();
  tw::kit::AllocationCount().store(0);
  tw::kit::BlockingLockCount().store(0);
  int block = 0;
  tw::test::PlayWhileEditing(p, *seq, 800, [&](const std::function<void()>& process) {
    if (block++ == 50) tw::kit::CountOnlyThisThread();  // the audio thread, after warm-up
    const bool count = block > 50;
    if (count) counting.store(true);
    process();
    if (count) counting.store(false);
  });
  tw::kit::CountAllThreads();
  EXPECT_EQ(tw::kit::AllocationCount().load(), 0);
  EXPECT_EQ(tw::kit::BlockingLockCount().load(), 0);
}

}  // namespace
