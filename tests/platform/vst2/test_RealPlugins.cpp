// Our host side against real Linux VST 2 plug-ins from Debian
// (dpf-plugins-vst, zam-plugins, dragonfly-reverb-vst, lsp-plugins-vst):
// entry lookup, magic, identity, counts, parameter texts, processing at
// several host block sizes, chunk round trips and sample-exact note timing.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/vst2/VstHost.h"

using platform::vst2::VstEventBlock;
using platform::vst2::VstHost;

namespace {

// Runs the same four tests on each plug-in of one table, whose rows hold the expected answers.
// SetUp loads the library through VstHost and keeps its AEffect record in fx; a missing file skips
// the test. The tests then compare the record and the host's texts with the row, or push audio
// through run(), which feeds a sine and optional notes block by block. A build switch at the end
// picks the table.
struct RealPlugin {
  const char* path;
  const char* entry;
  const char* name;
  int inputs, outputs, params;
  bool chunks, synth;
  const char* param0Name;
  const char* param0Display;
  int chunkParam;  // parameter changed between taking and restoring the chunk
};

// Rows without chunks carry -1 as chunkParam; ChunkRoundTrip skips them before using it as an
// index.
const RealPlugin kPlugins[] = {
    {"/usr/lib/vst/Kars-vst.so", "main", "Kars", 0, 1, 3, false, true, "Sustain", "0.000000", -1},
    {"/usr/lib/vst/Nekobi-vst.so", "main", "Nekobi", 0, 1, 8, false, true, "Waveform", "Square", -1},
    {"/usr/lib/vst/3BandEQ-vst.so", "main", "3 Band EQ", 2, 2, 6, false, false, "Low", "0.000000", -1},
    {"/usr/lib/vst/MVerb-vst.so", "main", "MVerb", 2, 2, 9, false, false, "Damping", "50.000000", -1},
    {"/usr/lib/vst/PingPongPan-vst.so", "main", "Ping Pong Pan", 2, 2, 2, false, false, "Frequency", "50.000000", -1},
    {"/usr/lib/vst/ZamComp-vst.so", "main", "ZamComp", 2, 1, 8, false, false, "Attack", "10.000000", -1},
    {"/usr/lib/vst/ZamEQ2-vst.so", "main", "ZamEQ2", 1, 1, 12, false, false, "Boost/Cut 1", "0.000000", -1},
    {"/usr/lib/vst/ZamDelay-vst.so", "main", "ZamDelay", 1, 1, 8, false, false, "Invert", "0.000000", -1},
    {"/usr/lib/lxvst/DragonflyRoomReverb-vst.so", "main", "Dragonfly Room Reverb", 2, 2, 17, true, false, "Dry Level",
     "80.000000", 0},
};

// lsp's plug-ins leak at unload (LeakSanitizer), so they run in their own
// executable outside the sanitizer build.
const RealPlugin kLspPlugins[] = {
    {"/usr/lib/vst/lsp-plugins/compressor-stereo.so", "VSTPluginMain", "Compressor Stereo", 2, 2, 35, true, false,
     "bypass", "off", 1},
    {"/usr/lib/vst/lsp-plugins/art-delay-mono.so", "VSTPluginMain", "Artistic Delay Mono", 1, 2, 580, true, false,
     "bypass", "off", 1},
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const RealPlugin& p, std::ostream* os) { *os << p.name; }

class RealPlugins : public ::testing::TestWithParam<RealPlugin> {
protected:
  void SetUp() override {
    const RealPlugin& p = GetParam();
    // Skipping or failing in SetUp keeps the test body from running, so no test sees the null fx.
    if (access(p.path, R_OK) != 0) GTEST_SKIP() << p.path << " is not installed (Debian plug-in packages)";
    std::string error;
    ASSERT_TRUE(host.load(p.path, error)) << error;
    fx = host.effect();
  }

  // Runs `frames` samples of a 440 Hz sine through the plug-in in blocks of
  // `block`, with optional MIDI at absolute sample positions; returns output 0.
  std::vector<float> run(int block, int frames, const std::vector<std::array<int, 4>>& midi = {}) {
    // The block size is set before resume, so the plug-in knows it when processing starts.
    host.setBlockSize(block);
    host.resume();
    // An instrument with no inputs still gets one buffer, so ins is never empty.
    std::vector<std::vector<float>> in(std::max(fx->numInputs, 1), std::vector<float>(block));
    std::vector<std::vector<float>> out(fx->numOutputs, std::vector<float>(block));
    std::vector<float*> ins, outs;
    for (auto& b : in) ins.push_back(b.data());
    for (auto& b : out) outs.push_back(b.data());
    std::vector<float> result;
    VstEventBlock events(16);
    for (int pos = 0; pos < frames; pos += block) {
      // The last block may be short: 4096 frames in blocks of 441 make nine full blocks and one of
      // 127.
      int n = std::min(block, frames - pos);
      // The phase uses the absolute position pos + i, so the sine runs on without a jump at block
      // borders.
      for (int i = 0; i < n; ++i)
        for (auto& b : in) b[i] = 0.5f * std::sin(2.0 * M_PI * 440.0 * (pos + i) / 44100.0);
      // Without this, notes from earlier blocks would be sent again.
      events.clear();
      // Each entry is absolute position, status and two data bytes. Position 100 with blocks of 64
      // falls in the block at 64 and becomes delta 36.
      for (const auto& m : midi)
        if (m[0] >= pos && m[0] < pos + n) events.addMidi(m[0] - pos, uint8_t(m[1]), uint8_t(m[2]), uint8_t(m[3]));
      // Events go in before the audio of the same block, because their deltas count from its first
      // sample.
      host.processEvents(events.events());
      host.process(ins.data(), outs.data(), n);
      for (auto& b : out)
        for (int i = 0; i < n; ++i) EXPECT_TRUE(std::isfinite(b[i])) << "block " << block << " at " << pos + i;
      result.insert(result.end(), out[0].begin(), out[0].begin() + n);
    }
    // Pairs with resume above, so a test can call run() again with another block size.
    host.suspend();
    return result;
  }

  VstHost host;
  AEffect* fx = nullptr;
};

TEST_P(RealPlugins, IdentityCountsAndParameterTexts) {
  const RealPlugin& p = GetParam();
  EXPECT_EQ(std::string(host.entryName()), p.entry);
  EXPECT_EQ(fx->magic, kEffectMagic);
  EXPECT_EQ(host.effectName(), p.name);
  EXPECT_EQ(fx->numInputs, p.inputs);
  EXPECT_EQ(fx->numOutputs, p.outputs);
  EXPECT_EQ(fx->numParams, p.params);
  EXPECT_EQ((fx->flags & effFlagsProgramChunks) != 0, p.chunks);
  EXPECT_EQ((fx->flags & effFlagsIsSynth) != 0, p.synth);
  EXPECT_NE(fx->flags & effFlagsCanReplacing, 0);
  EXPECT_EQ(host.parameterName(0), p.param0Name);
  EXPECT_EQ(host.parameterDisplay(0), p.param0Display);
  for (int i = 0; i < fx->numParams; ++i) {
    EXPECT_FALSE(host.parameterName(i).empty()) << "parameter " << i;
    EXPECT_FALSE(host.parameterDisplay(i).empty()) << "parameter " << i;
    float v = fx->getParameter(fx, i);
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << "parameter " << i << " = " << v;
  }
}

TEST_P(RealPlugins, SineAtSeveralHostBlockSizesGivesFiniteOutput) {
  for (int block : {32, 441, 512, 1024}) {
    std::vector<float> out = run(block, 4096);
    // Instruments are left out because this run sends no notes, so silence is a valid result for
    // them.
    if (!GetParam().synth) {
      double energy = 0;
      // Squares cannot cancel, so one non-zero sample is enough.
      for (float v : out) energy += double(v) * v;
      EXPECT_GT(energy, 0.0) << "block " << block;
    }
  }
}

TEST_P(RealPlugins, ChunkRoundTrip) {
  const RealPlugin& p = GetParam();
  if (!p.chunks) GTEST_SKIP() << p.name << " keeps no chunks";
  std::vector<uint8_t> chunk = host.getChunk();
  ASSERT_FALSE(chunk.empty());
  float before = fx->getParameter(fx, p.chunkParam);
  // Moves to the far side of the range, at least 0.4 away: 0.5 goes to 0.9 and 0.8 to 0.1.
  fx->setParameter(fx, p.chunkParam, before > 0.5f ? 0.1f : 0.9f);
  // If the change had not taken, the restore check below would pass without proving anything.
  ASSERT_NE(fx->getParameter(fx, p.chunkParam), before);
  host.setChunk(chunk);
  EXPECT_NEAR(fx->getParameter(fx, p.chunkParam), before, 1e-6);
  // The chunk taken after the restore must match byte for byte.
  EXPECT_EQ(host.getChunk(), chunk);
}

TEST_P(RealPlugins, NoteOnAtDeltaHundredSoundsFromThere) {
  if (!GetParam().synth) GTEST_SKIP() << "not an instrument";
  for (int block : {64, 441}) {
    // 0x90 is note-on for the first channel, here note 57 at full velocity. Blocks of 64 put it in
    // the second block and blocks of 441 in the first, so both delta conversions are covered.
    std::vector<float> out = run(block, 4096, {{100, 0x90, 57, 127}});
    // Exact zero is required: one early sample would mean the delta was ignored.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], 0.0f) << "block " << block << " sample " << i;
    float peak = 0;
    for (int i = 100; i < 4096; ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_GT(peak, 0.01f) << "block " << block;
  }
}

// GoogleTest does not accept spaces in these names, so "3 Band EQ" becomes "3BandEQ". Names must
// also stay distinct within a table.
std::string testName(const ::testing::TestParamInfo<RealPlugin>& info) {
  std::string n;
  for (const char* c = info.param.name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
  return n;
}

#ifdef TW_REAL_PLUGINS_LSP
INSTANTIATE_TEST_SUITE_P(DebianLsp, RealPlugins, ::testing::ValuesIn(kLspPlugins), testName);
#else
INSTANTIATE_TEST_SUITE_P(Debian, RealPlugins, ::testing::ValuesIn(kPlugins), testName);
#endif

}  // namespace
