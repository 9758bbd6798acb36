// The sequencer voice project played on an audio thread while the GUI
// thread edits the sequencer document through its editor (notes, step
// counts, patterns, clearing, copying, tempo) and takes the module's
// refreshes, as a user working on the panel does while the host plays.
// Shared by the race test (run it under ThreadSanitizer) and the
// allocation test.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "modules/sequencer/SequencerDocuments.h"
#include "project/app/doc/DocIterators.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/StepSequencerProject.h"

namespace tw::test {

inline CPattSeq* FindSequencer(DocPlugin& p) {
  it_imbedded_doc_ob_recursive it(p.Project()->GetTopModule());
  for (it.First(); !it.IsDone(); it.Next())
    if (auto* seq = dynamic_cast<CPattSeq*>(it.CurrentItem())) return seq;
  return nullptr;
}

// Plays `blocks` blocks of 256 samples on a thread of its own, calling
// around(process) for each block, while this thread edits `seq`. Returns
// the left channel.
inline std::vector<float> PlayWhileEditing(DocPlugin& p, CPattSeq& seq, int blocks,
                                           const std::function<void(const std::function<void()>&)>& around) {
  constexpr int kBlock = 256;
  p.Resume(44100.0f, kBlock);
  std::vector<float> left(size_t(blocks) * kBlock), right(left.size());
  std::atomic<bool> done{false};
  std::thread audio([&] {
    float* noInputs[1] = {nullptr};
    for (int b = 0; b < blocks; ++b) {
      float* outs[2] = {&left[size_t(b) * kBlock], &right[size_t(b) * kBlock]};
      around([&] { p.effect->processReplacing(p.effect, noInputs, outs, kBlock); });
    }
    done.store(true);
  });
  SequencerEditor& ed = seq.Editor();
  for (int i = 0; !done.load(); ++i) {
    ed.SetPattern(1 + i % 3);
    ed.SetStepCount(1 + i % 32);
    ed.SetStepNum(i % 8);
    ed.SetCurrentNote(40 + i % 50);
    ed.SetCurrentVelocity(i % 140);
    ed.SetCurrentSlide(i % 5 == 0);
    if (i % 7 == 0) ed.ClearPattern(true);
    if (i % 11 == 0) ed.CopyPattern(1, 2, 3);
    if (i % 13 == 0) ed.SetTempo(60.0f + float(i % 200));
    if (i % 17 == 0) ed.SetMode(i % 34 == 0);
    seq.Refresh();  // what the editor's idle does after the module asked
    std::this_thread::yield();
  }
  audio.join();
  seq.Refresh();
  return left;
}

}  // namespace tw::test
