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

}  // namespace
