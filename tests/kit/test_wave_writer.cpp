/*
 * Checks WAVE images made in memory, from the RIFF size down to single sample bytes. A WaveSpec
 * sets the shape; MakeWave converts floats to the chosen format, while MakeWaveFromInts takes
 * integers as they are. Two tests compare whole files, and the others look at the tail of the
 * image, which works because the data chunk comes last.
 */
#include <gtest/gtest.h>

#include "tests/kit/WaveWriter.h"

using namespace tw::kit;

namespace {
// Writes only the low 16 bits of the size, so the expected files must stay below 65536 bytes.
std::vector<uint8_t> Header(uint32_t riffSize) {
  return {'R', 'I', 'F', 'F', uint8_t(riffSize), uint8_t(riffSize >> 8), 0, 0, 'W', 'A', 'V', 'E'};
}
void Add(std::vector<uint8_t>& v, std::initializer_list<uint8_t> b) { v.insert(v.end(), b); }
}  // namespace

TEST(WaveWriter, Pcm16StereoMatchesHandWrittenBytes) {
  WaveSpec spec;
  spec.channels = 2;
  spec.sampleRate = 8000;
  // Full scale clamps to 32767; -1 is -32768; 0.5 is 16384.
  const auto bytes = MakeWave(spec, {0.0f, 1.0f, -1.0f, 0.5f});
  // 36 is "WAVE" (4), the fmt chunk (8 + 16) and the data chunk's header (8); the other 8 are four
  // 16-bit samples, which make two stereo frames.
  std::vector<uint8_t> expected = Header(36 + 8);
  Add(expected, {'f',  'm',  't', ' ', 16,   0,    0, 0, 1,    0,    2,    0,  // PCM, 2 channels
                 0x40, 0x1F, 0,   0,   0x00, 0x7D, 0, 0,                       // 8000 Hz, 32000 bytes/s
                 4,    0,    16,  0,                                           // block 4, 16 bits
                 'd',  'a',  't', 'a', 8,    0,    0, 0, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x40});
  EXPECT_EQ(bytes, expected);
}

TEST(WaveWriter, SampleFormatsStoreTheirOwnWidths) {
  struct Case {
    WaveFormat format;
    std::vector<float> samples;
    std::vector<uint8_t> data;  // the data chunk's body with its pad byte
  };
  // Integer formats scale by their full range: 0.25 * 2^23 is 0x200000, stored low byte first as
  // 00 00 20. Pcm8 is unsigned with silence at 0x80. Float32 is not clamped, so -2.0 survives.
  const Case cases[] = {
      {WaveFormat::Pcm8, {0.0f, -1.0f, 1.0f}, {0x80, 0x00, 0xFF, 0x00}},  // odd size: padded
      {WaveFormat::Pcm24, {-1.0f, 0.25f}, {0x00, 0x00, 0x80, 0x00, 0x00, 0x20}},
      {WaveFormat::Pcm32, {1.0f, -0.5f}, {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0xC0}},
      {WaveFormat::Float32, {1.0f, -2.0f}, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
  };
  for (const auto& c : cases) {
    WaveSpec spec;
    spec.format = c.format;
    const auto bytes = MakeWave(spec, c.samples);
    // Stops here if the image is too short, since the iterator below would otherwise point before
    // its start.
    ASSERT_GE(bytes.size(), c.data.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(c.data.size()), bytes.end()), c.data)
        << BitsPerSample(c.format);
    // Bits per sample lies at 12 (RIFF header) + 8 (fmt chunk header) + 14 = 34.
    EXPECT_EQ(bytes[34], BitsPerSample(c.format));
    EXPECT_EQ(bytes.size() % 2, 0u);
    EXPECT_EQ(uint32_t(bytes[4] | bytes[5] << 8), bytes.size() - 8);
  }
}

TEST(WaveWriter, FloatFormatAndLoopChunk) {
  WaveSpec spec;
  spec.format = WaveFormat::Float32;
  spec.sampleRate = 48000;
  spec.loop = WaveLoop{2, 9, 0, 0};
  spec.unityNote = 69;
  const auto bytes = MakeWave(spec, std::vector<float>(10, 0.0f));
  // "WAVE" 4, fmt 8 + 18, fact 8 + 4, smpl 8 + 60, and data 8 + 40 add up to 158. The sample
  // period in smpl is 1000000000 / 48000, cut to 20833.
  std::vector<uint8_t> expected = Header(4 + 26 + 12 + 68 + 48);
  Add(expected,
      {'f',  'm',  't', ' ', 18,   0,    0,    0, 3,  0, 1, 0,              // IEEE float, mono
       0x80, 0xBB, 0,   0,   0x00, 0xEE, 0x02, 0,                           // 48000 Hz, 192000 bytes/s
       4,    0,    32,  0,   0,    0,                                       // block 4, 32 bits, cbSize 0
       'f',  'a',  'c', 't', 4,    0,    0,    0, 10, 0, 0, 0,              // 10 frames
       's',  'm',  'p', 'l', 60,   0,    0,    0, 0,  0, 0, 0, 0, 0, 0, 0,  // manufacturer, product
       0x61, 0x51, 0,   0,                                                  // 20833 ns per sample
       69,   0,    0,   0,   0,    0,    0,    0, 0,  0, 0, 0, 0, 0, 0, 0,  // unity note, fraction, SMPTE
       1,    0,    0,   0,   0,    0,    0,    0,                           // one loop, no sampler data
       0,    0,    0,   0,   0,    0,    0,    0,                           // cue id, forward
       2,    0,    0,   0,   9,    0,    0,    0, 0,  0, 0, 0, 0, 0, 0, 0,  // start 2, end 9, fraction, for ever
       'd',  'a',  't', 'a', 40,   0,    0,    0});
  // Ten frames of 0.0f are 40 zero bytes.
  expected.resize(expected.size() + 40, 0);
  EXPECT_EQ(bytes, expected);
}

TEST(WaveWriter, IntegerSamplesAreStoredAsGivenAndBadShapesAreRefused) {
  WaveSpec spec;
  spec.format = WaveFormat::Pcm24;
  const auto bytes = MakeWaveFromInts(spec, {0x123456, -1});
  // Each integer gives its low three bytes, lowest first, with no scaling. Two samples make 6
  // bytes, an even size, so no pad byte follows them.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 6, bytes.end()),
            (std::vector<uint8_t>{0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF}));

  spec.channels = 2;
  EXPECT_THROW(MakeWave(spec, {0.0f, 0.0f, 0.0f}), std::invalid_argument) << "half a frame";
  spec.channels = 0;
  EXPECT_THROW(MakeWave(spec, {}), std::invalid_argument);
  // A valid channel count is restored so that the float format is the only reason left for the
  // refusal.
  spec.channels = 1;
  spec.format = WaveFormat::Float32;
  EXPECT_THROW(MakeWaveFromInts(spec, {1}), std::invalid_argument);
}
