// Test-only DLS fixture writer (level 1 and level 2 forms).
//
// Instruments, regions, articulation lists and waves are described in code;
// build() gives a RIFF "DLS " image with "colh", "lins", "ptbl" and "wvpl"
// in the usual order. Counts default to the described contents and can be
// overridden to make hostile files; riffFind (SoundFontWriter.h) locates a
// chunk for byte edits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw::kit {

// Connection block numbers used by tests.
enum DlsSrc : uint16_t {
  kSrcNone = 0,
  kSrcLfo = 1,
  kSrcVelocity = 2,
  kSrcKeyNumber = 3,
  kSrcEg1 = 4,
  kSrcEg2 = 5,
  kSrcPitchWheel = 6,
  kSrcVibrato = 9,
  kSrcCc1 = 0x81,
  kSrcCc10 = 0x8A
};
enum DlsDst : uint16_t {
  kDstGain = 1,
  kDstPitch = 3,
  kDstPan = 4,
  kDstLfoFreq = 0x104,
  kDstLfoDelay = 0x105,
  kDstVibFreq = 0x114,
  kDstVibDelay = 0x115,
  kDstEg1Attack = 0x206,
  kDstEg1Decay = 0x207,
  kDstEg1Release = 0x209,
  kDstEg1Sustain = 0x20A,
  kDstEg1Delay = 0x20B,
  kDstEg1Hold = 0x20C,
  kDstEg1Shutdown = 0x20D,
  kDstEg2Attack = 0x30A,
  kDstEg2Decay = 0x30B,
  kDstEg2Release = 0x30D,
  kDstEg2Sustain = 0x30E,
  kDstEg2Delay = 0x30F,
  kDstEg2Hold = 0x310,
  kDstCutoff = 0x500,
  kDstQ = 0x501
};

struct DlsConn {
  uint16_t source = 0;
  uint16_t control = 0;
  uint16_t destination = 0;
  uint16_t transform = 0;
  int32_t scale = 0;  // 16.16

  // A block whose integer value is v.
  static DlsConn of(uint16_t destination, uint16_t source, int v, uint16_t control = 0) {
    return {source, control, destination, 0, static_cast<int32_t>(static_cast<uint32_t>(v) << 16)};
  }
};

// One "art1"/"art2" chunk, or any other chunk given by id and raw bytes.
struct DlsArtChunk {
  bool level2 = false;
  std::vector<DlsConn> conns;
  std::string otherId;  // non-empty: write this chunk instead
  std::vector<uint8_t> otherData;
};

// A "lart" (level 1) or "lar2" (level 2) list.
struct DlsArtList {
  bool lar2 = false;
  std::vector<DlsArtChunk> chunks;
  static DlsArtList art1(std::vector<DlsConn> c) { return {false, {{false, std::move(c), {}, {}}}}; }
  static DlsArtList art2(std::vector<DlsConn> c) { return {true, {{true, std::move(c), {}, {}}}}; }
};

struct DlsWsmp {
  uint16_t unityNote = 60;
  int16_t fineTune = 0;
  int32_t attenuation = 0;  // 1/65536 cB, negative attenuates
  bool loop = false;
  uint32_t loopType = 0;  // 0 forward, 1 loop and release
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
};

struct DlsRegion {
  bool level2 = false;  // "rgn2"
  uint16_t keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;
  uint16_t keyGroup = 0;
  std::optional<uint32_t> wave;  // "wlnk" table index; none: no wlnk chunk
  std::optional<DlsWsmp> wsmp;
  std::vector<DlsArtList> arts;
};

struct DlsInstrument {
  std::string name = "instrument";
  bool drum = false;
  uint8_t bankMsb = 0, bankLsb = 0, program = 0;
  std::vector<DlsRegion> regions;
  std::vector<DlsArtList> arts;
  std::optional<uint32_t> regionCount;  // "insh" count; none: regions.size()
};

struct DlsWave {
  std::string name = "wave";
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint32_t sampleRate = 22050;
  uint16_t bits = 16;
  std::vector<uint8_t> data;  // raw bytes as stored (8-bit unsigned, 16-bit LE signed)
  std::optional<DlsWsmp> wsmp;
  bool dataBeforeFmt = false;

  static DlsWave pcm16(const std::vector<int16_t>& samples, uint32_t rate = 22050);
  static DlsWave pcm8(const std::vector<int8_t>& signedSamples, uint32_t rate = 22050);  // stored unsigned
};

struct Dls {
  bool vers = true;
  std::string libraryName = "Test DLS";
  std::vector<DlsInstrument> instruments;
  std::vector<DlsWave> waves;
  std::optional<uint32_t> colhCount;  // none: instruments.size()
  std::optional<uint32_t> cueCount;   // none: waves.size()

  std::vector<uint8_t> build() const;
};

}  // namespace tw::kit
