// Projects with a "Step Sequencer" document played through the plug-in:
// the pattern's notes at their samples, a damaged project stored clamped
// and played as valid MIDI, and editing on the GUI thread while the
// engine plays (run this binary under ThreadSanitizer for the race check).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/control/SequencerDocuments.h"
#include "platform/win/MessageSink.h"
#include "tests/modules/control/SequencerFixture.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/SequencerEditing.h"
#include "tests/tw_vst/StepSequencerProject.h"

namespace {

using tw::PatternData;
using tw::test::DocPlugin;

std::vector<float> Render(DocPlugin& p, int samples, int block) {
  p.Resume(44100.0f, block);
  std::vector<float> left(static_cast<size_t>(samples)), right(left.size());
  float* noInputs[1] = {nullptr};
  for (int done = 0; done < samples; done += block) {
    const int n = std::min(block, samples - done);
    float* outs[2] = {&left[size_t(done)], &right[size_t(done)]};
    p.effect->processReplacing(p.effect, noInputs, outs, n);
  }
  return left;
}

TEST(StepSequencerProject, PlaysThePatternsNotesAtTheirSamples) {
  for (int block : {64, 441, 1024}) {
    SCOPED_TRACE(block);
    DocPlugin p(tw::test::SequencerVoiceProject());
    ASSERT_NE(p.effect, nullptr) << "the project did not load";
    CPattSeq* seq = tw::test::FindSequencer(p);
    ASSERT_NE(seq, nullptr);
    EXPECT_NE(dynamic_cast<CStepSeq2*>(seq), nullptr);
    EXPECT_EQ(seq->Editor().Data().Tempo(), 60.0f);
    tw::test::CheckRenderedNotes(Render(p, 3 * 44100 + 2000, block), tw::test::SequencerVoiceNotes(3));
  }
}

// A damaged project: song entries 40 and -5 in song mode, pattern 31 with
// a step count of 99 (99 steps stored), velocities of 300 and notes of 200,
// a drum project with the same counts and every mask bit set.
TEST(StepSequencerProject, DamagedValuesAreClampedAndPlayValidBytes) {
  tw::kit::SequencerSpec spec;
  spec.present = true;
  spec.mode = 1;
  spec.song = {40, -5};
  spec.currentPattern = 77;
  spec.patterns.resize(32);
  tw::kit::SeqStepSpec loud;
  loud.note = 200;
  loud.velocity = 300;
  loud.modulation = -9;
  spec.patterns[31].steps.assign(99, loud);
  DocPlugin p(tw::test::SequencerProject(spec));
  ASSERT_NE(p.effect, nullptr) << "the project did not load";
  CPattSeq* seq = tw::test::FindSequencer(p);
  ASSERT_NE(seq, nullptr);
  const PatternData& d = seq->Editor().Data();
  EXPECT_EQ(d.SongEntry(0), 31);
  EXPECT_EQ(d.SongEntry(1), -1);
  EXPECT_EQ(d.CurrentPattern(), 31);
  EXPECT_EQ(d.StepCount(31), 32);
  EXPECT_EQ(d.Step(31, 31), (tw::SeqStep{127, 127, 1, 0, false}));
  // The whole project plays (AddressSanitizer watches the arrays)...
  const std::vector<float> x = Render(p, 44100, 512);
  for (float v : x) ASSERT_TRUE(std::isfinite(v));

  // ...and the module plays the loaded data as valid MIDI.
  tw::test::SequencerGraph g(d);
  g.Start();
  g.RunTo(44100 * 4);
  ASSERT_FALSE(g.Of(0x90).empty());
  for (const auto& m : g.sink->got) {
    if ((m.message & 0xF0) == 0xF0) continue;
    EXPECT_LE(m.message >> 8 & 0xFF, 127);
    EXPECT_LE(m.message >> 16 & 0xFF, 127);
  }
  EXPECT_EQ(g.Of(0x90)[0].message, tw::test::Msg(0x90, 127, 127));
}

TEST(StepSequencerProject, DamagedDrumProjectLoadsClamped) {
  tw::kit::SequencerSpec spec;
  spec.present = true;
  spec.drum = true;
  spec.song = {-5, 40};
  spec.patterns.resize(2);
  spec.patterns[1].masks.assign(99, 0xFFFFFFFFu);
  auto module = tw::test::SequencerModule(spec);
  module.type = "Drum Sequencer";
  module.cls = "CDrumSeq";
  DocPlugin p(tw::test::MidiVoiceProject(module, 3));
  ASSERT_NE(p.effect, nullptr) << "the project did not load";
  auto* seq = dynamic_cast<CDrumSeq*>(tw::test::FindSequencer(p));
  ASSERT_NE(seq, nullptr);
  const PatternData& d = seq->Editor().Data();
  EXPECT_EQ(d.SongEntry(0), -1);
  EXPECT_EQ(d.SongEntry(1), 31);
  EXPECT_EQ(d.StepCount(1), 32);
  for (float v : Render(p, 44100, 512)) ASSERT_TRUE(std::isfinite(v));
}

// A stream that claims more than it holds is refused, whatever the kind.
TEST(StepSequencerProject, TruncatedCountsFailTheLoad) {
  struct Case {
    const char* name;
    int32_t songCount;
    int32_t stepCount;
  } cases[] = {{"song count", 1 << 30, -1}, {"negative song count", -3, -1}, {"step count", -1, 1 << 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tw::kit::SequencerSpec spec = tw::test::VoicePattern();
    spec.songCount = c.songCount;
    spec.patterns[1].count = c.stepCount;
    platform::MessageSink::Drain();
    DocPlugin p(tw::test::SequencerProject(spec));
    EXPECT_EQ(p.effect, nullptr);
    EXPECT_GT(platform::MessageSink::PendingCount(), 0u) << "refused without a message";
    platform::MessageSink::Drain();
  }
}

// The GUI thread edits the patterns while the audio thread plays; under
// ThreadSanitizer any unsynchronised access between the two is reported.
TEST(StepSequencerProject, EditingWhilePlaying) {
  DocPlugin p(tw::test::SequencerVoiceProject());
  ASSERT_NE(p.effect, nullptr);
  CPattSeq* seq = tw::test::FindSequencer(p);
  ASSERT_NE(seq, nullptr);
  const std::vector<float> x = tw::test::PlayWhileEditing(p, *seq, 600, [](const std::function<void()>& f) { f(); });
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
