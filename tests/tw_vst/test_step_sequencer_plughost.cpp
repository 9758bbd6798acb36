// The step sequencer project as a host sees it: a copy of tw_vst.so with
// the project beside it as ".dat", rendered by plughost into a WAVE file
// without any MIDI from the host, plays the pattern's notes at their
// samples and pitches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/plughost/PlughostRunner.h"
#include "tests/tw_vst/StepSequencerProject.h"
#include "tests/tw_vst/WaveChannel.h"

namespace {

namespace fs = std::filesystem;

TEST(StepSequencerPlughost, RendersThePatternsNotesAtTheirSamples) {
  const std::string plugin = tw::plughost::test::fixturePlugin("tw_vst");
  if (!fs::exists(tw::plughost::test::plughostPath()) || !fs::exists(plugin))
    GTEST_SKIP() << "plughost or tw_vst.so is not built";
  const fs::path work = fs::path(::testing::TempDir()) / "step_sequencer_plughost";
  fs::create_directories(work);
  fs::copy_file(plugin, work / "stepseq.so", fs::copy_options::overwrite_existing);
  const std::vector<uint8_t> project = tw::test::SequencerVoiceProject();
  std::ofstream((work / "stepseq.dat").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(project.data()), std::streamsize(project.size()));
  // The plug-in's process-lifetime tables would count as leaks when plughost
  // unloads it under a leak checker.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  const std::string out = (work / "out.wav").string();
  const auto r = tw::plughost::test::runPlughost(
      {"render", (work / "stepseq.so").string(), "--out", out, "--seconds", "4", "--block", "300"});
  ASSERT_EQ(r.status, 0) << r.err;
  tw::test::CheckRenderedNotes(tw::test::WaveFirstChannel(out), tw::test::SequencerVoiceNotes(3));
}

}  // namespace
