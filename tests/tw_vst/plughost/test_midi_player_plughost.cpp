// The MIDI player project as a host sees it: a copy of tw_vst.so with the
// project beside it as ".dat", rendered by plughost into a WAVE file, plays
// each note of its file at its sample and pitch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/plughost/PlughostRunner.h"
#include "tests/tw_vst/WaveChannel.h"
#include "tests/tw_vst/MidiPlayerRender.h"
#include "tests/tw_vst/demo/MidiPlayerProject.h"

namespace {

namespace fs = std::filesystem;

TEST(MidiPlayerPlughost, RendersTheFilesNotesAtTheirSamplesAndPitches) {
  const std::string plugin = tw::plughost::test::fixturePlugin("tw_vst");
  if (!fs::exists(tw::plughost::test::plughostPath()) || !fs::exists(plugin))
    GTEST_SKIP() << "plughost or tw_vst.so is not built";
  const fs::path work = tw::plughost::test::testFolder();
  const std::string midi = tw::test::WriteMidiPlayerFile((work / "song.mid").string());
  // The plug-in's process-lifetime tables would count as leaks when plughost
  // unloads it under a leak checker.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  tw::plughost::test::packTwVst(work, "midiplay", tw::test::MidiPlayerProject(midi));
  const std::string out = (work / "out.wav").string();
  const auto r = tw::plughost::test::runPlughost(
      {"render", (work / "midiplay.so").string(), "--out", out, "--seconds", "4", "--block", "300"});
  ASSERT_EQ(r.status, 0) << r.err;
  tw::test::CheckMidiPlayerRender(tw::test::WaveFirstChannel(out));
}

}  // namespace
