/*
 * Feeds known samples into the wave recorder and "Audio Out" modules, runs the engine in blocks,
 * and checks the bytes of the resulting file, the stop request at the time limit and the messages
 * shown. A recording is closed before it is read back, because the sizes in its header depend on
 * how many frames were written in the end. The last test joins a player to a recorder and expects
 * every sample to survive the trip.
 */
#include <cmath>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "modules/wave/ug_wave_in.h"
#include "modules/wave/ug_wave_out.h"
#include "tests/kit/AllocationCounter.h"
#include "tests/kit/WaveWriter.h"
#include "tests/modules/wave/WaveModuleFixture.h"

namespace {

using namespace tw::test;

// Reads little-endian values without a bounds check, so callers first make sure that the 44 header
// bytes are there. The top byte is widened before the shift because a value of 0x80 or more would
// not fit an int after moving up 24 bits.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// A recorder (or "Audio Out") fed by value streams, its settings written
// straight into its plug variables before the engine starts.
template <class Module>
struct RecorderGraph {
  RecorderGraph() : g(64, 44100.0f) {
    rec = g.template Add<Module>();
    // Only the left input is wired here. A test that also calls Source(1) gets a stereo file.
    left = Source(0);
  }
  ValueStream* Source(int plug) {
    auto* s = g.template Add<ValueStream>();
    ug_base::ConnectPlugs(s->GetPlug(0), rec->GetPlug(plug));
    return s;
  }
  // Runs in blocks of 100 and returns the block in which the stop was
  // first requested (-1: never).
  int RunUntil(int blocks) {
    int stopBlock = -1;
    // Goes on calling the engine after the request, so blocks past the stop must add nothing: 25
    // calls with a stop in block 22 still leave 2300 frames, blocks 0 to 22.
    for (int b = 0; b < blocks; ++b) {
      g.master->ProcessSamples(100);
      if (stopBlock < 0 && g.master->StopRequested()) stopBlock = b;
    }
    return stopBlock;
  }
  BasicGraph<TestApp> g;
  Module* rec = nullptr;
  ValueStream* left = nullptr;
  TempFolder dir;
};

TEST(WaveRecorder, WritesSixteenBitMonoStopsAtTheTimeLimitAndCompletesTheHeader) {
  RecorderGraph<ug_wave_recorder> r;
  r.left->values = {1.0f, -1.0f, 0.5f, 0.0f, -0.5f, 0.3f, 2.0f, -7.0f};
  // The sine stays within 0.8 of full scale, so clipping affects only the first eight values and
  // plain rounding describes the rest.
  for (int i = 0; i < 3000; ++i) r.left->values.push_back(std::sin(i * 0.01f) * 0.8f);
  r.rec->GetPlug(2)->TextValue() = r.dir.File("out.wav");
  r.rec->GetPlug(4)->DoubleValue() = 0.05;  // 2205 samples
  r.g.Start();
  // The stop is asked for at sample 2204, in the block 2200..2299.
  EXPECT_EQ(r.RunUntil(25), 22);
  r.rec->Close();
  EXPECT_TRUE(r.g.app.messages.empty());

  const std::vector<uint8_t> b = r.dir.Read("out.wav");
  ASSERT_GE(b.size(), 44u);
  const uint32_t frames = r.rec->FramesWritten();
  EXPECT_EQ(frames, 2300u);  // the engine stops after the block of the request; the partial buffer is kept
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus 2 bytes per frame.
  EXPECT_EQ(Le32(b, 4), 2 * frames + 36);
  EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Le32(b, 16), 16u);
  EXPECT_EQ(Le16(b, 20), 1);  // PCM
  EXPECT_EQ(Le16(b, 22), 1);  // mono: "Right" is not wired
  EXPECT_EQ(Le32(b, 24), 44100u);
  EXPECT_EQ(Le32(b, 28), 88200u);
  EXPECT_EQ(Le16(b, 32), 2);
  EXPECT_EQ(Le16(b, 34), 16);
  EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
  EXPECT_EQ(Le32(b, 40), 2 * frames);
  ASSERT_EQ(b.size(), 44u + 2 * frames);

  // Clipping holds values to 32735, about 0.999 of full scale, so 1.0 and 2.0 give the same
  // sample. Inside the limit values are rounded: 0.3 x 32768 = 9830.4 becomes 9830.
  const int16_t firsts[] = {32735, -32735, 16384, 0, -16384, 9830, 32735, -32735};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(int16_t(Le16(b, 44 + 2 * i)), firsts[i]) << i;
  for (size_t i = 8; i < frames; ++i) {
    const float x = r.left->values[std::min(i, r.left->values.size() - 1)];
    ASSERT_EQ(int16_t(Le16(b, 44 + 2 * i)), int16_t(std::lrint(x * 32768.0f))) << i;
  }
}

TEST(WaveRecorder, FloatFormatWritesStereoSamplesUnchanged) {
  RecorderGraph<ug_wave_recorder> r;
  ValueStream* right = r.Source(1);
  for (int i = 0; i < 1500; ++i) {
    r.left->values.push_back(i * 0.001f - 0.7f);
    right->values.push_back(-1.5f + i * 0.002f);  // beyond full scale stays as it is
  }
  r.rec->GetPlug(2)->TextValue() = r.dir.File("float.wav");
  // Index 3 is Format on the recorder. On "Audio Out", used in the next test, the same index is
  // Mode.
  r.rec->GetPlug(3)->ListValue() = 1;  // "32 bit float"
  r.g.Start();
  // 15 blocks of 100 use up exactly the 1500 values given to each stream.
  r.RunUntil(15);
  r.rec->Close();

  const std::vector<uint8_t> b = r.dir.Read("float.wav");
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(Le16(b, 20), 3);
  EXPECT_EQ(Le16(b, 22), 2);
  EXPECT_EQ(Le32(b, 28), 44100u * 8);
  EXPECT_EQ(Le16(b, 32), 8);
  EXPECT_EQ(Le16(b, 34), 32);
  ASSERT_EQ(Le32(b, 40), 1500u * 8);
  ASSERT_EQ(b.size(), 44u + 1500 * 8);
  for (size_t i = 0; i < 1500; ++i) {
    float l, rr;
    // A frame is 8 bytes, left then right, so frame 1 begins at byte 52 with its right sample at
    // 56.
    std::memcpy(&l, b.data() + 44 + 8 * i, 4);
    std::memcpy(&rr, b.data() + 48 + 8 * i, 4);
    ASSERT_EQ(l, r.left->values[i]) << i;
    ASSERT_EQ(rr, right->values[i]) << i;
  }
}

TEST(WaveRecorder, AudioOutModesSpeakerAndNoAudioWriteNoFile) {
  struct Case {
    int16_t mode;
    bool stats;
    int stopBlock;
  } cases[] = {{1, true, -1}, {2, false, 4}, {2, true, 4}};
  for (const Case& c : cases) {
    RecorderGraph<ug_wave_out> r;
    r.rec->GetPlug(2)->TextValue() = r.dir.File("none.wav");
    r.rec->GetPlug(3)->ListValue() = c.mode;
    r.rec->GetPlug(4)->DoubleValue() = 0.01;  // 441 samples
    r.rec->GetPlug(6)->BoolValue() = c.stats;
    r.g.Start();
    EXPECT_EQ(r.RunUntil(10), c.stopBlock) << c.mode;
    r.rec->Close();
    r.rec->Close();  // a second close reports nothing more
    EXPECT_FALSE(std::filesystem::exists(r.dir.File("none.wav"))) << c.mode;
    EXPECT_LE(r.g.app.messages.size(), 1u) << c.mode;
    const bool reported = !r.g.app.messages.empty() &&
                          r.g.app.messages[0].find("seconds of sound rendered in") != std::string::npos &&
                          r.g.app.messages[0].find("Efficiency = ") != std::string::npos;
    // The timing report needs both the "No Audio" mode and the stats setting.
    EXPECT_EQ(reported, c.mode == 2 && c.stats) << c.mode;
  }
}

TEST(WaveRecorder, FileThatCannotBeCreatedIsReportedAndStopsTheEngine) {
  RecorderGraph<ug_wave_recorder> r;
  const std::string path = r.dir.File("no_such_folder/out.wav");
  r.rec->GetPlug(2)->TextValue() = path;
  r.g.Start();
  // The stop is already requested by the failed open, before a single block has run. Running and
  // closing after that must still work and write nothing.
  EXPECT_TRUE(r.g.master->StopRequested());
  ASSERT_EQ(r.g.app.messages.size(), 1u);
  EXPECT_NE(r.g.app.messages[0].find("File open error : " + path), std::string::npos) << r.g.app.messages[0];
  r.RunUntil(3);
  r.rec->Close();
  EXPECT_EQ(r.rec->FramesWritten(), 0u);
}

TEST(WaveRecorder, HeaderSizesHoldForLongRecordings) {
  // In the second case 64 bits x 200000000 frames is 12.8e9, which a 32-bit product would wrap,
  // although the byte count fits. In the last the size is capped so that adding 36 gives exactly
  // 0xFFFFFFFF.
  struct Case {
    bool isFloat;
    int channels, bits;
    uint32_t frames, dataSize;
  } cases[] = {
      {false, 1, 16, 1000, 2000},
      {true, 2, 32, 200000000, 1600000000},        // bits x frames is beyond 32 bits
      {true, 2, 32, 0xFFFFFFFF, 0xFFFFFFFF - 36},  // more than RIFF can hold
  };
  for (const Case& c : cases) {
    uint8_t h[44];
    ug_wave_out::MakeHeader(h, c.isFloat, c.channels, 48000, c.bits, c.frames);
    const std::vector<uint8_t> b(h, h + 44);
    EXPECT_EQ(Le32(b, 40), c.dataSize) << c.frames;
    EXPECT_EQ(Le32(b, 4), c.dataSize + 36) << c.frames;
    EXPECT_EQ(Le32(b, 28), 48000u * c.channels * c.bits / 8) << c.frames;
  }
}

TEST(WaveRecorder, PlayerIntoRecorderRoundTripsWithoutHeapCallsOnTheAudioThread) {
  TempFolder dir;
  std::vector<int32_t> ints(12000);
  // Neighbouring samples always differ, so a frame that is dropped or repeated at a buffer edge
  // shows up in the comparison.
  for (size_t i = 0; i < ints.size(); ++i) ints[i] = int32_t((i * 7919) % 60001) - 30000;
  const std::string in = dir.Write("in.wav", tw::kit::MakeWaveFromInts(tw::kit::WaveSpec{}, ints));
  BasicGraph<TestApp> g(64, 44100.0f);
  auto* player = g.Add<ug_wave_player>();
  auto* rec = g.Add<ug_wave_recorder>();
  ug_base::ConnectPlugs(player->GetPlug(2), rec->GetPlug(0));
  player->GetPlug(0)->SetDefaultText("10");
  player->GetPlug(1)->SetDefaultText("5");
  player->GetPlug(4)->SetDefaultText(in);
  rec->GetPlug(2)->TextValue() = dir.File("out.wav");
  rec->GetPlug(3)->ListValue() = 1;
  // Ten seconds is far beyond the 9664 samples run here, so the time limit plays no part.
  rec->GetPlug(4)->DoubleValue() = 10.0;
  g.Start();
  g.master->ProcessSamples(64);  // the first block takes the plug states
  tw::kit::AllocationCount() = 0;
  tw::kit::AllocationCounting() = true;
  for (int b = 0; b < 150; ++b) g.master->ProcessSamples(64);  // buffer refills and file flushes
  tw::kit::AllocationCounting() = false;
  EXPECT_EQ(tw::kit::AllocationCount().load(), 0);
  rec->Close();

  const std::vector<uint8_t> b = dir.Read("out.wav");
  // One block before counting plus 150 counted ones, 64 samples each, at 4 bytes per mono float.
  ASSERT_EQ(b.size(), 44u + 151 * 64 * 4);
  for (size_t t = 0; t < 151 * 64; ++t) {
    float v;
    std::memcpy(&v, b.data() + 44 + 4 * t, 4);
    ASSERT_EQ(v, float(ints[t + 1] / 65536.0)) << t;
  }
}

}  // namespace
