// The WAVE writer's bytes and the reader's formats and limits.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "tests/kit/DamagedWaves.h"
#include "tests/tools/plughost/Mp3Bytes.h"
#include "tests/tools/plughost/SmfBuilder.h"
#include "tools/plughost/SoundLayout.h"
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
  ASSERT_GT(b.size(), 44u);
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
  EXPECT_EQ(le32(b, 4), b.size() - 8);
  EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(b[20] | (b[21] << 8), 3);  // IEEE float
  EXPECT_EQ(le32(b, 24), 48000u);
  EXPECT_EQ(b[34] | (b[35] << 8), 32);  // bits per sample
  // The samples close the file, as 3 frames of 2 floats.
  ASSERT_EQ(std::memcmp(b.data() + b.size() - 32, "data", 4), 0);
  EXPECT_EQ(le32(b, b.size() - 28), 24u);
  WaveData d = readWaveFile(path);
  ASSERT_EQ(d.channels, 2);
  EXPECT_EQ(d.samples[0], std::vector<float>(l, l + 3));
  EXPECT_EQ(d.samples[1], std::vector<float>(r, r + 3));
}

TEST(WaveFile, OtherFormatsByTheOutputsExtension) {
  std::vector<float> ramp(1000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 1000.0f - 0.5f;
  const float* ch[] = {ramp.data()};
  struct Case {
    const char* name;
    const char* magic;  // the file's first bytes
    float tolerance;    // 0: exact
  } cases[] = {{"out.flac", "fLaC", 1.0f / 8388608.0f},
               {"out.AIFF", "FORM", 0.0f},
               {"out.w64", "riff", 0.0f},
               {"out", "RIFF", 0.0f}};  // no extension: float WAVE
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ::testing::TempDir() + "/" + c.name;
    WaveWriter w(path, 1, 44100);
    w.write(ch, ramp.size());
    w.finish();
    EXPECT_EQ(std::memcmp(readAll(path).data(), c.magic, 4), 0);
    WaveData d = readWaveFile(path);
    ASSERT_EQ(d.channels, 1);
    EXPECT_EQ(d.sampleRate, 44100u);
    ASSERT_EQ(d.samples[0].size(), ramp.size());
    for (size_t i = 0; i < ramp.size(); ++i) ASSERT_NEAR(d.samples[0][i], ramp[i], c.tolerance) << i;
  }
  // An extension it cannot write is refused, naming those it can, and no
  // file is left.
  const std::string mp3 = ::testing::TempDir() + "/out.mp3";
  try {
    WaveWriter w(mp3, 1, 44100);
    ADD_FAILURE() << "an .mp3 name was taken";
  } catch (const WaveError& e) {
    EXPECT_NE(std::string(e.what()).find(".wav, .flac"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::ifstream(mp3).good());
  EXPECT_TRUE(writableExtension("a/b.c/name"));
  EXPECT_FALSE(writableExtension("name.mp3"));
}

TEST(WaveFile, TheReaderGoesBlockByBlock) {
  const std::string path = ::testing::TempDir() + "/wave_blocks.wav";
  std::vector<float> l(10), r(10);
  for (int i = 0; i < 10; ++i) l[i] = float(i) / 10.0f, r[i] = -float(i) / 10.0f;
  const float* ch[] = {l.data(), r.data()};
  WaveWriter w(path, 2, 44100);
  w.write(ch, 10);
  w.finish();
  WaveReader in(path);
  ASSERT_EQ(in.channels(), 2);
  float a[4], b[4];
  float* out[] = {a, b};
  std::vector<size_t> counts;
  std::vector<float> left;
  for (size_t n; (n = in.read(out, 4)) > 0;) {
    counts.push_back(n);
    left.insert(left.end(), a, a + n);
    EXPECT_EQ(b[0], -a[0]);
  }
  EXPECT_EQ(counts, (std::vector<size_t>{4, 4, 2}));
  EXPECT_EQ(left, l);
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
  EXPECT_THROW(WaveWriter(path, 0, 44100), WaveError);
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
  // 16-, 24- and 32-bit integer samples: half scale and full negative scale.
  struct Pcm {
    uint16_t bits;
    std::vector<uint8_t> data;
  } pcm[] = {{16, {0x00, 0x40, 0x00, 0x80}},
             {24, {0x00, 0x00, 0x40, 0x00, 0x00, 0x80}},
             {32, {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80}}};
  for (const Pcm& c : pcm) {
    SCOPED_TRACE(c.bits);
    tw::plughost::test::writeBytes(path, file(1, c.bits, uint32_t(c.data.size()), c.data));
    WaveData d = readWaveFile(path);
    EXPECT_EQ(d.samples[0], (std::vector<float>{0.5f, -1.0f}));
  }

  // 8-bit files are unsigned; a data size past the file's end reads the
  // frames that are there.
  EXPECT_EQ(readWaveBytes(file(1, 8, 2, {0x80, 0xC0}), "in memory").samples[0], (std::vector<float>{0.0f, 0.5f}));
  EXPECT_EQ(readWaveBytes(file(1, 16, 400, {0x00, 0x20}), "in memory").samples[0], std::vector<float>{0.25f});

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"not RIFF", {'J', 'U', 'N', 'K'}},
      {"empty", {}},
      {"no channels", file(1, 16, 2, {0, 0})},
      {"unknown sample format", file(0x1234, 16, 2, {0, 0})},
  };
  bad[2].bytes[22] = 0;  // channel count 0
  for (const Case& c : bad) {
    tw::plughost::test::writeBytes(path, c.bytes);
    EXPECT_THROW(readWaveFile(path), WaveError) << c.what;
    try {
      readWaveBytes(c.bytes, "in memory");
      ADD_FAILURE() << c.what << " was read";
    } catch (const WaveError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cannot read sound file in memory: ", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(readWaveBytes(file(1, 16, 2, {0x00, 0xC0}), "in memory").samples[0], std::vector<float>{-0.5f});
  EXPECT_THROW(WaveReader("/nonexistent-dir/in.wav"), WaveError);
}

// Chunk sizes are checked against the file's length before the sound file
// library walks them: one that runs past the end refuses the file, except a
// data chunk (files cut short keep their stated size), and the chunks that
// files carry beside their samples still read.
TEST(WaveFile, ChunkSizesAreHeldToTheFilesLength) {
  auto chunk = [](const char* id, std::vector<uint8_t> body, uint32_t size) {
    std::vector<uint8_t> b(id, id + 4);
    for (int s = 0; s < 32; s += 8) b.push_back(uint8_t(size >> s));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2) b.push_back(0);
    return b;
  };
  auto body = [](std::vector<uint8_t> b) { return std::pair(b, uint32_t(b.size())); };
  // 8 kHz mono 16-bit; one sample of a quarter scale.
  const auto fmt = body({1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0});
  const auto data = body({0x00, 0x20});
  const auto info = body({'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'a', 'b', 0, 0});
  const auto odd = body({1, 2, 3});
  using Chunks = std::vector<std::vector<uint8_t>>;
  auto wave = [](const Chunks& chunks) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) b.insert(b.end(), c.begin(), c.end());
    const uint32_t riff = uint32_t(b.size() - 8);
    for (int s = 0; s < 4; ++s) b[4 + s] = uint8_t(riff >> (8 * s));
    return b;
  };
  const std::string path = ::testing::TempDir() + "/wave_chunks.wav";
  struct Good {
    const char* what;
    std::vector<uint8_t> bytes;
  } good[] = {
      {"a LIST after the samples", wave({chunk("fmt ", fmt.first, fmt.second), chunk("data", data.first, data.second),
                                         chunk("LIST", info.first, info.second)})},
      {"an odd-sized chunk and its pad byte",
       wave({chunk("fmt ", fmt.first, fmt.second), chunk("junk", odd.first, odd.second),
             chunk("data", data.first, data.second)})},
      {"a data chunk past the end", wave({chunk("fmt ", fmt.first, fmt.second), chunk("data", data.first, 4000)})},
      {"an ID3 tag appended", wave({chunk("fmt ", fmt.first, fmt.second), chunk("data", data.first, data.second)})},
  };
  // The tag's title reads as a chunk size far beyond the file.
  const std::string tag = "TAGSong title";
  good[3].bytes.insert(good[3].bytes.end(), tag.begin(), tag.end());
  good[3].bytes.resize(good[3].bytes.size() + 128 - tag.size(), ' ');
  for (const Good& c : good) {
    tw::plughost::test::writeBytes(path, c.bytes);
    EXPECT_EQ(readWaveFile(path).samples[0], std::vector<float>{0.25f}) << c.what;
    EXPECT_EQ(readWaveBytes(c.bytes, "in memory").samples[0], std::vector<float>{0.25f}) << c.what;
  }
  const std::vector<uint8_t> bad = wave({chunk("fmt ", fmt.first, fmt.second), chunk("data", data.first, data.second),
                                         chunk("LIST", info.first, 0x7fffffff)});
  tw::plughost::test::writeBytes(path, bad);
  for (int inMemory = 0; inMemory < 2; ++inMemory) {
    try {
      inMemory ? readWaveBytes(bad, path) : readWaveFile(path);
      ADD_FAILURE() << "read";
    } catch (const WaveError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot read sound file " + path +
                                           ": the file is damaged: its 'LIST' chunk at byte 46 claims 2147483647 "
                                           "bytes where 16 remain");
    }
  }
}

// The lists libsndfile walks inside ('INFO', 'adtl') and the chunks whose
// fields it reads are checked entry by entry; these legal forms of them
// still read, from a file and from memory (the damaged ones are refused by
// plughost in test_PlughostCli.cpp, where a hang cannot stall the suite).
TEST(WaveFile, LegalListsLoopsAndRf64FilesStillRead) {
  const std::string path = ::testing::TempDir() + "/wave_legal_chunks.wav";
  for (const auto& [name, bytes] : tw::kit::LegalChunkWaves()) {
    tw::plughost::test::writeBytes(path, bytes);
    EXPECT_EQ(readWaveFile(path).samples[0], (std::vector<float>{0.25f, 0.5f})) << name;
    EXPECT_EQ(readWaveBytes(bytes, "in memory").samples[0], (std::vector<float>{0.25f, 0.5f})) << name;
  }
}

namespace {

// The frames libsndfile itself reads from a file, interleaved.
std::vector<float> libraryFrames(const std::string& path, SF_INFO& info) {
  info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> all(size_t(info.frames) * size_t(info.channels));
  all.resize(size_t(sf_readf_float(f, all.data(), info.frames)) * size_t(info.channels));
  sf_close(f);
  return all;
}

}  // namespace

// Files of every format libsndfile writes, with the metadata it writes
// beside the samples (strings, loops, cue points, broadcast and peak
// chunks), read as libsndfile reads them: the same frames, bit for bit,
// from a file and from memory. WAVE, W64, AIFF and CAF reach it through the
// canonical header plughost builds.
TEST(WaveFile, EveryFormatReadsBitForBitAsTheLibraryReadsIt) {
  struct Case {
    const char* name;
    int format;
    int channels;
  } cases[] = {
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},  // odd data size, chunks after it
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
      {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1},  // 'fact' and an extended 'fmt '
      {"gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1},
      {"extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 3},
      {"rifx.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, 2},
      {"rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2},
      {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2},
      {"u8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1},
      {"float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1},
      {"ulaw.aifc", SF_FORMAT_AIFF | SF_FORMAT_ULAW, 2},
      {"pcm24.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 2},
      {"float.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1},
      {"alac.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 2},
      {"pcm16.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2},
      {"ima.w64", SF_FORMAT_W64 | SF_FORMAT_IMA_ADPCM, 1},
      {"pcm16.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1},
      {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
      {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1},
  };
  constexpr sf_count_t kFrames = 1001;
  std::vector<float> samples(size_t(kFrames) * 3);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(0.8 * std::sin(double(i) * 0.013));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ::testing::TempDir() + "/every_format_" + c.name;
    SF_INFO info{};
    info.samplerate = 32000;
    info.channels = c.channels;
    info.format = c.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_set_string(f, SF_STR_TITLE, "title");
    sf_set_string(f, SF_STR_COMMENT, "odd");
    SF_INSTRUMENT instrument{};
    instrument.basenote = 60;
    instrument.velocity_hi = instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0] = {SF_LOOP_FORWARD, 10, 500, 0};
    sf_command(f, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    SF_CUES cues{};
    cues.cue_count = 2;
    cues.cue_points[0] = {1, 5, 0, 0, 0, 5, "one"};
    cues.cue_points[1] = {2, 700, 0, 0, 0, 700, "two"};
    // libsndfile does not read back the cue chunk it writes in a RIFX file.
    if ((c.format & SF_FORMAT_ENDMASK) != SF_ENDIAN_BIG) sf_command(f, SFC_SET_CUE, &cues, sizeof cues);
    SF_BROADCAST_INFO bext{};
    std::strcpy(bext.description, "broadcast");
    sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext);
    ASSERT_EQ(sf_writef_float(f, samples.data(), kFrames), kFrames);
    sf_close(f);

    SF_INFO expectedInfo;
    const std::vector<float> expected = libraryFrames(path, expectedInfo);
    // ADPCM fills its last block.
    ASSERT_GE(expected.size(), size_t(kFrames) * size_t(c.channels));
    const WaveData fromFile = readWaveFile(path);
    const WaveData fromMemory = readWaveBytes(readAll(path), "in memory");
    for (const WaveData* d : {&fromFile, &fromMemory}) {
      ASSERT_EQ(d->channels, c.channels);
      EXPECT_EQ(d->sampleRate, 32000u);
      ASSERT_EQ(d->samples[0].size(), expected.size() / size_t(c.channels));
      for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(d->samples[i % size_t(c.channels)][i / size_t(c.channels)], expected[i]) << i;
    }
  }
}

// MPEG Layer III frames read as libsndfile reads them, from an MP3 file and
// from a WAVE file that holds them; data with no frame to decode is refused
// as damaged, not as a file that does not exist.
TEST(WaveFile, MpegReadsAsTheLibraryReadsItAndUndecodableMpegIsDamaged) {
  const std::string mp3 = ::testing::TempDir() + "/mpeg_sine.mp3", wave = ::testing::TempDir() + "/mpeg_sine.wav";
  const std::vector<uint8_t> frames = tw::plughost::test::Mp3Bytes(mp3, 3000);
  if (!frames.empty()) {
    tw::plughost::test::writeBytes(wave, tw::kit::MpegWave(1, frames));
    for (const std::string& path : {mp3, wave}) {
      SCOPED_TRACE(path);
      SF_INFO info;
      const std::vector<float> expected = libraryFrames(path, info);
      ASSERT_GE(expected.size(), 3000u);
      EXPECT_EQ(readWaveFile(path).samples[0], expected);
      EXPECT_EQ(readWaveBytes(readAll(path), "in memory").samples[0], expected);
    }
  } else {
    std::cout << "libsndfile writes no MPEG Layer III here: only undecodable MPEG was tried\n";
  }
  for (const auto& [name, bytes] : tw::kit::DamagedMpegFiles()) {
    try {
      readWaveBytes(bytes, name);
      ADD_FAILURE() << name << " was read";
    } catch (const WaveError& e) {
      EXPECT_STREQ(
          e.what(),
          ("cannot read sound file " + name + ": the file is damaged: its sound data cannot be decoded").c_str());
    }
  }
}

// The header libsndfile reads for a WAVE file holds only what describes the
// samples: its lists, loops and cue points never reach it.
TEST(WaveFile, OnlyTheFormatAndTheSamplesReachTheLibrary) {
  using namespace tw::kit;
  const Bytes fmt = PcmFormatChunk(), data = PcmDataChunk();
  const Bytes file = RiffWave({fmt, RiffChunk("LIST", RiffBody("INFO", {RiffChunk("INAM", {'a', 'b', 'c'})})),
                               RiffChunk("cue ", U32s({0})), data, RiffChunk("junk", {1, 2, 3})});
  SoundLayout layout;
  const std::string why = layOutSoundFile(
      file.size(),
      [&](uint64_t at, uint8_t* out, size_t n) {
        std::memcpy(out, file.data() + at, n);
        return true;
      },
      layout);
  ASSERT_EQ(why, "");
  Bytes expected = RiffWave({fmt, RiffChunk("data", {}, 4)});
  expected[4] += 4;  // the RIFF size counts the samples that follow
  EXPECT_EQ(layout.header, expected);
  EXPECT_EQ(layout.dataBytes, 4u);
  EXPECT_EQ(std::memcmp(file.data() + layout.dataOffset - 8, "data", 4), 0);
}
