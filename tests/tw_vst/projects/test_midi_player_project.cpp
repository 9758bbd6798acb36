// A project whose "MIDI Player" drives "Midi to CV", an oscillator and a
// VCA plays its file through the plug-in: each note at its sample and
// pitch, whatever the host block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/MidiPlayerRender.h"
#include "tests/tw_vst/demo/MidiPlayerProject.h"

namespace {

using tw::test::DocPlugin;
using tw::test::HostEvents;
using tw::test::Midi;

std::vector<float> Render(DocPlugin& p, double seconds, int block) {
  p.Resume(44100.0f, block);
  const int total = int(44100 * seconds);
  std::vector<float> left(size_t(total), 9.0f), right(size_t(total), 9.0f);
  float* noInputs[1] = {nullptr};
  for (int done = 0; done < total; done += block) {
    const int n = std::min(block, total - done);
    float* outs[2] = {&left[size_t(done)], &right[size_t(done)]};
    p.effect->processReplacing(p.effect, noInputs, outs, n);
  }
  EXPECT_EQ(left, right);
  return left;
}

TEST(MidiPlayerProject, PlaysTheFilesNotesAtTheirSamplesAndPitches) {
  const std::string midi = tw::test::WriteMidiPlayerFile(::testing::TempDir() + "/player_project.mid");
  for (int block : {64, 441, 1024}) {
    SCOPED_TRACE(block);
    DocPlugin p(tw::test::MidiPlayerProject(midi));
    ASSERT_NE(p.effect, nullptr) << "the project did not load";
    tw::test::CheckMidiPlayerRender(Render(p, 4.0, block));
  }
}

// "MIDI In" takes the host's MIDI as the VST input module does: a note
// sent at delta 100 of the first block sounds from sample 103 at its pitch.
TEST(MidiInProject, PlaysTheHostsNotes) {
  using tw::test::synth_detail::Values;
  DocPlugin p(tw::test::MidiVoiceProject({"MIDI In", "In", Values({""})}, 0));
  ASSERT_NE(p.effect, nullptr) << "the project did not load";
  const int block = 512;
  p.Resume(44100.0f, block);
  std::vector<float> left(size_t(block) * 40), right(left.size());
  float* noInputs[1] = {nullptr};
  // The host's events stay valid until the block they belong to is done.
  HostEvents on({Midi(100, 0x90, 69, 100)}), off({Midi(50, 0x80, 69, 0)});
  for (int b = 0; b < 40; ++b) {
    if (b == 0) p.Dispatch(effProcessEvents, 0, 0, on.get());
    if (b == 30) p.Dispatch(effProcessEvents, 0, 0, off.get());
    float* outs[2] = {&left[size_t(b * block)], &right[size_t(b * block)]};
    p.effect->processReplacing(p.effect, noInputs, outs, block);
  }
  for (int i = 0; i < 103; ++i) ASSERT_EQ(left[size_t(i)], 0.0f) << i;
  EXPECT_NE(left[103], 0.0f);
  int crossings = 0;
  const int a = 1000, z = 30 * block;
  for (int i = a + 1; i < z; ++i) crossings += (left[size_t(i - 1)] < 0.0f) != (left[size_t(i)] < 0.0f);
  EXPECT_NEAR(crossings / 2.0 / ((z - a) / 44100.0), 440.0, 440.0 * 0.02);
  for (int i = 30 * block + 52; i < 40 * block; ++i) ASSERT_EQ(left[size_t(i)], 0.0f) << i;
}

}  // namespace
