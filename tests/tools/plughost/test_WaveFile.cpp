// The WAVE writer's bytes and the reader's formats and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/tools/plughost/SmfBuilder.h"
#include "tools/plughost/WaveFile.h"

using namespace tw::plughost;

namespace {
std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
}  // namespace

TEST(WaveFile, WritesFloatFramesAndReadsThemBack) {
  std::string path = ::testing::TempDir() + "/wave_float.wav";
  const float l[] = {0.5f, -1.0f, 0.25f};
  const float r[] = {1.5f, 0.0f, -0.125f};
  const float* ch[] = {l, r};
  {
    WaveWriter w(path, 2, 48000);
    w.write(ch, 2);
    const float* rest[] = {l + 2, r + 2};
    w.write(rest, 1);
    w.finish();
  }
  std::vector<uint8_t> b = readAll(path);
  ASSERT_EQ(b.size(), 58u + 3 * 2 * 4);
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
  EXPECT_EQ(le32(b, 4), b.size() - 8);
  EXPECT_EQ(b[20] | (b[21] << 8), 3);  // IEEE float
  EXPECT_EQ(le32(b, 24), 48000u);
  EXPECT_EQ(le32(b, 46), 3u);  // fact: frames
  EXPECT_EQ(le32(b, 54), 24u);  // data bytes
  WaveData d = readWaveFile(path);
  ASSERT_EQ(d.channels, 2);
  EXPECT_EQ(d.samples[0], std::vector<float>(l, l + 3));
  EXPECT_EQ(d.samples[1], std::vector<float>(r, r + 3));
}

TEST(WaveFile, UnfinishedWriterLeavesNoFile) {
  std::string path = ::testing::TempDir() + "/wave_unfinished.wav";
  std::remove(path.c_str());
  {
    WaveWriter w(path, 1, 44100);
    const float s[] = {1.0f};
    const float* ch[] = {s};
    w.write(ch, 1);
  }
  EXPECT_FALSE(std::ifstream(path).good());
  EXPECT_THROW(WaveWriter("/nonexistent-dir/x.wav", 1, 44100), WaveError);
}

TEST(WaveFile, ReaderTakesPcmAndRejectsBrokenFiles) {
  std::string path = ::testing::TempDir() + "/wave_pcm.wav";
  auto file = [](uint16_t format, uint16_t bits, uint32_t dataSize, std::vector<uint8_t> data) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
    auto p16 = [&](uint16_t v) {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
    };
    auto p32 = [&](uint32_t v) {
      for (int s = 0; s < 32; s += 8) b.push_back(uint8_t(v >> s));
    };
    p16(format);
    p16(1);
    p32(8000);
    p32(8000 * bits / 8);
    p16(bits / 8);
    p16(bits);
    for (char c : {'d', 'a', 't', 'a'}) b.push_back(uint8_t(c));
    p32(dataSize);
    for (uint8_t x : data) b.push_back(x);
    return b;
  };
  tw::plughost::test::writeBytes(path, file(1, 16, 4, {0x00, 0x40, 0x00, 0x80}));
  WaveData d = readWaveFile(path);
  EXPECT_EQ(d.samples[0], (std::vector<float>{0.5f, -1.0f}));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"data size past the end", file(1, 16, 400, {0, 0})},
      {"8-bit", file(1, 8, 2, {0, 0})},
      {"not RIFF", {'J', 'U', 'N', 'K'}},
  };
  for (const Case& c : bad) {
    tw::plughost::test::writeBytes(path, c.bytes);
    EXPECT_THROW(readWaveFile(path), WaveError) << c.what;
    EXPECT_THROW(readWaveBytes(c.bytes, "in memory"), WaveError) << c.what;
  }
  EXPECT_EQ(readWaveBytes(file(1, 16, 2, {0x00, 0xC0}), "in memory").samples[0], std::vector<float>{-0.5f});
}
