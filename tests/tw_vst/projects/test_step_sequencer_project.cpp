// Projects with a "Step Sequencer" document played through the plug-in:
// the pattern's notes at their samples, and a damaged project stored
// clamped and played as valid MIDI. Editing while the engine plays is in
// threads/test_sequencer_threads.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/sequencer/SequencerDocuments.h"
#include "platform/win/MessageSink.h"
#include "tests/modules/sequencer/SequencerFixture.h"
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

}  // namespace

namespace {

// A "Step Sequencer" stored as the older document class, CStepSeq.
std::vector<uint8_t> OldSequencerProject(const tw::kit::OldSequencerSpec& seq) {
  tw::test::synth_detail::Module m{
      "Step Sequencer", "Seq", tw::test::synth_detail::Values({"-1", "", "0", "", "0"}), "CStepSeq", {}};
  m.tail = [seq](tw::kit::ProjectStreamWriter& w) { w.OldSequencerFields(seq); };
  return tw::test::MidiVoiceProject(m, 3);
}

CStepSeq* FindOldSequencer(DocPlugin& p) {
  it_imbedded_doc_ob_recursive it(p.Project()->GetTopModule());
  for (it.First(); !it.IsDone(); it.Next())
    if (auto* seq = dynamic_cast<CStepSeq*>(it.CurrentItem())) return seq;
  return nullptr;
}

// Renders a second, lets idle show the messages, and answers how many
// said the sequencer plays nothing; the output must be silent.
size_t RenderSilentlyAndCountMessages(DocPlugin& p) {
  platform::MessageSink::Drain();
  const std::vector<float> x = Render(p, 44100, 512);
  for (float v : x) EXPECT_EQ(v, 0.0f);
  p.Dispatch(effIdle);
  size_t said = 0;
  for (const auto& m : platform::MessageSink::Drain())
    if (m.text.find("older version and plays nothing") != std::string::npos) ++said;
  return said;
}

TEST(OldStepSequencerProject, LoadsItsDataAndPlaysNothingWithAMessage) {
  platform::MessageSink::SetEchoToStderr(false);
  tw::kit::OldSequencerSpec spec;
  spec.values[0] = 7;
  spec.tempo = 90.0f;
  spec.patterns.resize(2);
  tw::kit::SeqStepSpec a;
  a.note = 69;
  a.velocity = 90;
  a.modulation = 3;
  spec.patterns[1].steps = {a, a, a};
  spec.mode = 1;
  spec.song = {1, 0};
  DocPlugin p(OldSequencerProject(spec));
  ASSERT_NE(p.effect, nullptr) << "the project did not load";
  CStepSeq* seq = FindOldSequencer(p);
  ASSERT_NE(seq, nullptr);
  const PatternData& d = seq->Data();
  EXPECT_EQ(seq->StoredValues(), (std::array<int32_t, 4>{7, 10, 100, 100}));
  EXPECT_EQ(d.Tempo(), 90.0f);
  EXPECT_TRUE(d.SongMode());
  EXPECT_EQ(d.SongEntry(0), 1);
  EXPECT_EQ(d.SongEntry(1), 0);
  EXPECT_EQ(d.SongEntry(2), -1);
  EXPECT_EQ(d.StepCount(0), 0);
  EXPECT_EQ(d.StepCount(1), 3);
  EXPECT_EQ(d.StepCount(2), 0);  // patterns the stream leaves out keep the older defaults
  EXPECT_EQ(d.Step(1, 2), (tw::SeqStep{69, 90, 1, 3, false}));
  EXPECT_EQ(RenderSilentlyAndCountMessages(p), 1u);
  platform::MessageSink::SetEchoToStderr(true);
}

// Counts of 99, song entries of 40 and -5, notes of 200: read whole, stored
// clamped, and the project still plays (AddressSanitizer watches).
TEST(OldStepSequencerProject, HostileCountsAndValuesLoadClamped) {
  platform::MessageSink::SetEchoToStderr(false);
  tw::kit::OldSequencerSpec spec;
  tw::kit::SeqStepSpec loud;
  loud.note = 200;
  loud.velocity = 300;
  loud.modulation = -9;
  spec.patterns.resize(99);
  spec.patterns[31].steps.assign(99, loud);
  spec.patterns[98].steps.assign(3, loud);
  spec.song.assign(120, 40);
  spec.song[1] = -5;
  DocPlugin p(OldSequencerProject(spec));
  ASSERT_NE(p.effect, nullptr) << "the project did not load";
  CStepSeq* seq = FindOldSequencer(p);
  ASSERT_NE(seq, nullptr);
  const PatternData& d = seq->Data();
  EXPECT_EQ(d.StepCount(31), 32);
  EXPECT_EQ(d.Step(31, 31), (tw::SeqStep{127, 127, 1, 0, false}));
  EXPECT_EQ(d.SongEntry(0), 31);
  EXPECT_EQ(d.SongEntry(1), -1);
  EXPECT_EQ(d.SongEntry(99), 31);
  EXPECT_EQ(RenderSilentlyAndCountMessages(p), 1u);

  // A count the stream cannot hold is refused before anything is read.
  spec = {};
  spec.patternCount = 1000000;
  platform::MessageSink::Drain();
  DocPlugin refused(OldSequencerProject(spec));
  EXPECT_EQ(refused.effect, nullptr);
  EXPECT_GT(platform::MessageSink::PendingCount(), 0u) << "refused without a message";
  platform::MessageSink::Drain();
  platform::MessageSink::SetEchoToStderr(true);
}

}  // namespace
