// plughost's render of a real instrument with a real MIDI file equals, sample
// for sample, the same render made here through the library's host class,
// for two host block sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/vst2/VstEventBlock.h"
#include "platform/vst2/VstHost.h"
#include "tests/tools/plughost/PlughostRunner.h"
#include "tests/tools/plughost/SmfBuilder.h"
#include "tools/plughost/WaveFile.h"

using namespace tw::plughost;
using namespace tw::plughost::test;
using platform::vst2::VstEventBlock;
using platform::vst2::VstHost;

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 44100;

// A little phrase: 120 bpm, then 150 bpm from beat 2 (480 ticks per quarter).
// The sample of each event is worked out by hand from the tempo map.
struct Note {
  int sample;
  uint8_t status, data1, data2;
};
const Note kNotes[] = {
    {0, 0x90, 45, 100},      // tick 0
    {5512, 0x80, 45, 0},     // tick 120: 0.125 s
    {11025, 0x90, 57, 127},  // tick 240: 0.25 s
    {16537, 0x80, 57, 0},    // tick 360: 0.375 s
    {22050, 0x90, 52, 90},   // tick 480: 0.5 s
    {30870, 0x80, 52, 0},    // tick 720: 0.5 s + 240 ticks of 0.4 s / 480 = 0.7 s
    {35280, 0x90, 48, 110},  // tick 840: 0.8 s
    {39690, 0x80, 48, 0},    // tick 960: 0.9 s
};

std::vector<uint8_t> phrase() {
  TrackBuilder conductor;
  conductor.tempo(0, 500000).tempo(480, 400000).end();
  TrackBuilder t;
  const uint32_t ticks[] = {0, 120, 240, 360, 480, 720, 840, 960};
  uint32_t last = 0;
  for (size_t i = 0; i < std::size(kNotes); ++i) {
    t.event(ticks[i] - last, {kNotes[i].status, kNotes[i].data1, kNotes[i].data2});
    last = ticks[i];
  }
  t.end();
  return smf(1, 480, {conductor, t});
}

std::vector<std::vector<float>> renderWithLibrary(const char* plugin, int block) {
  // Kars draws its pluck noise from the C library's rand(), which a fresh
  // process (plughost) starts at seed 1; start this render there too.
  std::srand(1);
  VstHost host;
  std::string error;
  EXPECT_TRUE(host.load(plugin, error)) << error;
  AEffect* fx = host.effect();
  host.setSampleRate(kRate);
  host.setBlockSize(block);
  host.resume();
  std::vector<std::vector<float>> result(fx->numOutputs);
  std::vector<std::vector<float>> out(fx->numOutputs, std::vector<float>(block));
  std::vector<float*> outs;
  for (auto& b : out) outs.push_back(b.data());
  float* ins[1] = {nullptr};
  VstEventBlock events(64);
  for (int pos = 0; pos < kFrames; pos += block) {
    int n = std::min(block, kFrames - pos);
    events.clear();
    for (const Note& note : kNotes)
      if (note.sample >= pos && note.sample < pos + n)
        events.addMidi(note.sample - pos, note.status, note.data1, note.data2);
    host.processEvents(events.events());
    host.process(ins, outs.data(), n);
    for (size_t c = 0; c < out.size(); ++c) result[c].insert(result[c].end(), out[c].begin(), out[c].begin() + n);
  }
  host.suspend();
  return result;
}

class RenderMatchesLibrary : public ::testing::TestWithParam<const char*> {};

TEST_P(RenderMatchesLibrary, SampleForSampleAtTwoBlockSizes) {
  const char* plugin = GetParam();
  if (access(plugin, R_OK) != 0) GTEST_SKIP() << plugin << " is not installed (dpf-plugins-vst)";
  std::string name = std::strstr(plugin, "Nekobi") != nullptr ? "nekobi" : "kars";
  std::string midi = ::testing::TempDir() + "/render_match_" + name + ".mid";
  writeBytes(midi, phrase());
  for (int block : {64, 441}) {
    std::string wav = ::testing::TempDir() + "/render_match_" + name + std::to_string(block) + ".wav";
    RunResult r = runPlughost({"render", plugin, "--midi", midi, "--out", wav, "--block", std::to_string(block),
                               "--rate", std::to_string(kRate), "--seconds", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    WaveData fromTool = readWaveFile(wav);
    auto fromLibrary = renderWithLibrary(plugin, block);
    ASSERT_EQ(fromTool.samples.size(), fromLibrary.size());
    for (size_t c = 0; c < fromLibrary.size(); ++c) {
      ASSERT_EQ(fromTool.samples[c].size(), size_t(kFrames));
      for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(fromTool.samples[c][i], fromLibrary[c][i])
            << "block " << block << " channel " << c << " sample " << i;
    }
    // Not a silent render that matches trivially: the first note sounds.
    float peak = 0;
    for (int i = 0; i < 5000; ++i) peak = std::max(peak, std::fabs(fromLibrary[0][i]));
    EXPECT_GT(peak, 0.01f);
  }
}

INSTANTIATE_TEST_SUITE_P(Debian, RenderMatchesLibrary,
                         ::testing::Values("/usr/lib/vst/Nekobi-vst.so", "/usr/lib/vst/Kars-vst.so"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(std::strstr(info.param, "Nekobi") != nullptr ? "Nekobi" : "Kars");
                         });

}  // namespace
