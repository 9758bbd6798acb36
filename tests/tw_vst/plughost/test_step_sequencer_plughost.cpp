// The step sequencer project as a host sees it: a copy of tw_vst.so with
// the project beside it as ".dat", rendered by plughost into a WAVE file
// without any MIDI from the host, plays the pattern's notes at their
// samples and pitches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/ImageDecode.h"
#include "tests/tools/plughost/PlughostRunner.h"
#include "tests/tw_vst/StepSequencerProject.h"
#include "tests/tw_vst/WaveChannel.h"

namespace {

namespace fs = std::filesystem;

// tw_vst packed with the project in a folder of the running test's own;
// empty when plughost or the plug-in is not built.
std::string PluginWithProject(const std::string& name, const std::vector<uint8_t>& project) {
  using namespace tw::plughost::test;
  if (!fs::exists(plughostPath()) || !fs::exists(fixturePlugin("tw_vst"))) return {};
  // The plug-in's process-lifetime tables would count as leaks when plughost
  // unloads it under a leak checker.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  return packTwVst(testFolder(), name, project);
}

TEST(StepSequencerPlughost, RendersThePatternsNotesAtTheirSamples) {
  const std::string plugin = PluginWithProject("stepseq", tw::test::SequencerVoiceProject());
  if (plugin.empty()) GTEST_SKIP() << "plughost or tw_vst.so is not built";
  const fs::path work = fs::path(plugin).parent_path();
  const std::string out = (work / "out.wav").string();
  const auto r = tw::plughost::test::runPlughost({"render", plugin, "--out", out, "--seconds", "4", "--block", "300"});
  ASSERT_EQ(r.status, 0) << r.err;
  tw::test::CheckRenderedNotes(tw::test::WaveFirstChannel(out), tw::test::SequencerVoiceNotes(3));
}

// The editor of a drum sequencer project (kick on every beat, the snare on
// two and four) shows the sequencer's panel with the kick's cells lit: the
// LEDs of steps 1, 5, 9 and 13 along the step row are brighter than every
// other step's. The picture is kept as step_seq_drum_editor.png in the
// test's folder.
TEST(StepSequencerPlughost, EditorShowsTheDrumPanel) {
  tw::kit::SequencerSpec spec;
  spec.present = true;
  spec.drum = true;
  spec.patterns.resize(2);
  for (int i = 0; i < 16; ++i) spec.patterns[1].masks.push_back(i % 4 ? 0u : i % 8 ? 0x6u : 0x2u);
  auto module = tw::test::SequencerModule(spec);
  module.type = "Drum Sequencer";
  module.cls = "CDrumSeq";
  const std::string plugin = PluginWithProject("drumseq", tw::test::MidiVoiceProject(module, 3, 640, 200));
  if (plugin.empty()) GTEST_SKIP() << "plughost or tw_vst.so is not built";
  const std::string png = (fs::path(plugin).parent_path() / "step_seq_drum_editor.png").string();
  const auto r = tw::plughost::test::runPlughost({"editor", plugin, "--png", png});
  ASSERT_EQ(r.status, 0) << r.err;
  platform::DecodedImage image;
  std::string error;
  ASSERT_EQ(platform::DecodePngFile(png, false, image, &error), platform::DecodeResult::ok) << error;
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 200);
  // The step row: 16 cells from x 10 to 620, their LEDs between y 140 and
  // 160. A cell's light is its most orange pixel (red well above blue).
  auto light = [&](int cell) {
    int best = 0;
    const int x0 = 10 + cell * 610 / 16 + 4, x1 = 10 + (cell + 1) * 610 / 16 - 4;
    for (int y = 140; y < 160; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t c = image.colour[size_t(y) * size_t(image.width) + size_t(x)];
        const int red = int((c >> 16) & 0xFF), blue = int(c & 0xFF);
        if (red > 2 * blue + 40) best = std::max(best, red);
      }
    return best;
  };
  int dimmestLit = 255, brightestUnlit = 0;
  for (int cell = 0; cell < 16; ++cell)
    (cell % 4 == 0 ? dimmestLit : brightestUnlit) =
        cell % 4 == 0 ? std::min(dimmestLit, light(cell)) : std::max(brightestUnlit, light(cell));
  EXPECT_GT(dimmestLit, brightestUnlit + 30) << "lit " << dimmestLit << ", unlit " << brightestUnlit;
}

}  // namespace
