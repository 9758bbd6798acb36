// Test-only SoundFont 2 and SFP fixture writer.
//
// Describe samples, instruments and presets in code and build() gives the
// bytes of a RIFF "sfbk" file with the standard's terminal records, ready to
// be written to disk or opened from memory. Zones list their generators in
// order; a zone with a target (instrument index for preset zones, sample
// index for instrument zones) gets the terminal generator appended, a zone
// without one is a global zone. Hostile variants are made by editing the
// built bytes; riffFind locates a chunk for that.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::kit {

struct Sf2Gen {
  uint16_t oper = 0;
  uint16_t amount = 0;

  static Sf2Gen value(uint16_t oper, int16_t amount) { return {oper, static_cast<uint16_t>(amount)}; }
  static Sf2Gen range(uint16_t oper, uint8_t lo, uint8_t hi) { return {oper, static_cast<uint16_t>(lo | hi << 8)}; }
};

// Generator numbers used by tests.
enum Sf2GenId : uint16_t {
  kGenStartAddrsOffset = 0,
  kGenEndAddrsOffset = 1,
  kGenStartloopAddrsOffset = 2,
  kGenEndloopAddrsOffset = 3,
  kGenModLfoToPitch = 5,
  kGenVibLfoToPitch = 6,
  kGenModEnvToPitch = 7,
  kGenInitialFilterFc = 8,
  kGenInitialFilterQ = 9,
  kGenModLfoToFilterFc = 10,
  kGenModEnvToFilterFc = 11,
  kGenModLfoToVolume = 13,
  kGenPan = 17,
  kGenDelayModLfo = 21,
  kGenFreqModLfo = 22,
  kGenDelayVibLfo = 23,
  kGenFreqVibLfo = 24,
  kGenDelayModEnv = 25,
  kGenAttackModEnv = 26,
  kGenHoldModEnv = 27,
  kGenDecayModEnv = 28,
  kGenSustainModEnv = 29,
  kGenReleaseModEnv = 30,
  kGenKeynumToModEnvHold = 31,
  kGenKeynumToModEnvDecay = 32,
  kGenDelayVolEnv = 33,
  kGenAttackVolEnv = 34,
  kGenHoldVolEnv = 35,
  kGenDecayVolEnv = 36,
  kGenSustainVolEnv = 37,
  kGenReleaseVolEnv = 38,
  kGenKeynumToVolEnvHold = 39,
  kGenKeynumToVolEnvDecay = 40,
  kGenInstrument = 41,
  kGenKeyRange = 43,
  kGenVelRange = 44,
  kGenKeynum = 46,
  kGenVelocity = 47,
  kGenInitialAttenuation = 48,
  kGenCoarseTune = 51,
  kGenFineTune = 52,
  kGenSampleId = 53,
  kGenSampleModes = 54,
  kGenScaleTuning = 56,
  kGenExclusiveClass = 57,
  kGenOverridingRootKey = 58,
};

struct Sf2Sample {
  std::string name = "sample";
  std::vector<int16_t> data;
  uint32_t loopStart = 0;  // frames from the sample's first frame
  uint32_t loopEnd = 0;    // frame just past the loop, from the first frame
  uint32_t sampleRate = 44100;
  uint8_t rootKey = 60;
  int8_t correction = 0;
  uint16_t link = 0;
  uint16_t type = 1;  // mono
};

struct Sf2Zone {
  std::vector<Sf2Gen> gens;
  int target = -1;  // instrument (preset zone) or sample (instrument zone); -1 global
};

struct Sf2Instrument {
  std::string name = "instrument";
  std::vector<Sf2Zone> zones;
};

struct Sf2Preset {
  std::string name = "preset";
  uint16_t program = 0;
  uint16_t bank = 0;
  std::vector<Sf2Zone> zones;
};

struct SoundFont2 {
  std::string libraryName = "Test Library";
  uint16_t versionMajor = 2;
  uint16_t versionMinor = 1;
  std::vector<Sf2Sample> samples;
  std::vector<Sf2Instrument> instruments;
  std::vector<Sf2Preset> presets;

  // The file image.
  std::vector<uint8_t> build() const;
};

// One looped sample in one instrument zone of one preset (bank, program),
// with extra instrument generators placed before the sample ID.
SoundFont2 simpleSoundFont(const std::vector<int16_t>& data, uint32_t loopStart, uint32_t loopEnd, uint8_t rootKey,
                           const std::vector<Sf2Gen>& instrumentGens = {}, uint32_t sampleRate = 44100,
                           uint16_t bank = 0, uint16_t program = 0);

// One preset (bank 0, program 0) whose one zone names instrument 0
// `references` times; instrument 0 has `zones` zones, all on one sample
// and every key: the preset gives references x zones zones.
SoundFont2 manyInstrumentReferences(int references, int zones);

// A damaged file: one preset of n zones, each naming instrument 0, and
// instrument 0 of n zones on one sample, whose preset and instrument bags
// give generator indices 0, n, 0, n, ... (each inside the file, the ranges
// overlapping). Read without a check, the preset gives n/2 x n/2 zones of
// n generators each.
std::vector<uint8_t> overlappingBags(int n);

// Writes the modulator indices of a built image's bag list ("pbag" or
// "ibag"), from its first record on; the generator indices stay.
void putBagModulators(std::vector<uint8_t>& image, const char* bags, const std::vector<uint16_t>& indices);

// length frames of one sine cycle at the given peak.
std::vector<int16_t> oneCycleSine(int length, int16_t peak = 16000);

// An SFP image made from a SoundFont 2 image: "sfp " over "RIFF" and the
// words 1, 0 over the form type.
std::vector<uint8_t> sfpFromSf2(const std::vector<uint8_t>& sf2);

// Building RIFF images (shared with the DLS writer): little-endian fields,
// chunks padded to an even size, and LIST chunks of a list type.
struct RiffOut {
  std::vector<uint8_t> b;
  RiffOut& u8(uint8_t v);
  RiffOut& u16(uint16_t v);
  RiffOut& u32(uint32_t v);
  RiffOut& id(const char* fourChars);
  RiffOut& name20(const std::string& s);  // zero-padded, cut at 20 bytes
  RiffOut& bytes(const std::vector<uint8_t>& v);
};
std::vector<uint8_t> riffChunk(const char* id, const std::vector<uint8_t>& data);
std::vector<uint8_t> riffList(const char* type, const std::vector<std::vector<uint8_t>>& chunks);

// Offset of the header of the first chunk (or LIST whose list type is id)
// with identifier id anywhere in a RIFF image, -1 when there is none.
long riffFind(const std::vector<uint8_t>& image, const char* id);

// Little-endian field access for editing built images.
void putU16(std::vector<uint8_t>& image, size_t at, uint16_t v);
void putU32(std::vector<uint8_t>& image, size_t at, uint32_t v);
uint32_t getU32(const std::vector<uint8_t>& image, size_t at);

// Writes bytes to path; false on failure.
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace tw::kit
