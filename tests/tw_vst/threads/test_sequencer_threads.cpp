// The GUI thread edits a step sequencer document (notes, step counts,
// patterns, clearing, copying, tempo, mode) and takes the module's
// refreshes while an audio thread plays the project. Built with
// ThreadSanitizer (TW_TSAN) the run checks that the document and its DSP
// module share no unguarded data: configure build-tsan with -DTW_TSAN=ON,
// build tw_vst_thread_tests and run `ctest -L threads`.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/tw_vst/SequencerEditing.h"

namespace tw::test {
namespace {

TEST(SequencerThreads, TheGuiThreadEditsPatternsWhileTheAudioThreadPlays) {
  DocPlugin p(SequencerVoiceProject());
  ASSERT_NE(p.effect, nullptr);
  CPattSeq* seq = FindSequencer(p);
  ASSERT_NE(seq, nullptr);
  const std::vector<float> x = PlayWhileEditing(p, *seq, 600, [](const std::function<void()>& f) { f(); });
  bool sounded = false;
  for (float v : x) {
    ASSERT_TRUE(std::isfinite(v));
    sounded |= v != 0.0f;
  }
  EXPECT_TRUE(sounded);
  // The replaced snapshots are freed once the module has moved on.
  p.Dispatch(effMainsChanged, 0, 0);
  seq->Editor().Exchange().Collect();
  EXPECT_EQ(seq->Editor().Exchange().RetiredCount(), 0u);
}

}  // namespace
}  // namespace tw::test
