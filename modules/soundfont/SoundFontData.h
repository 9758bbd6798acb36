// SoundFontData: one SoundFont 2 file held in memory, with the bank and
// patch the panel shows for each of its 16 channels.
//
// The panel's SoundFont control creates the object, loads the file once
// (Load: the whole file, sample data included, through CRiffFile) and then
// shares it by reference count with the SoundFont DSP modules. A channel
// record holds a bank and a patch (SetChannelBank, SetChannelPatch); the
// DSP modules start from these records and then keep each channel's bank
// and patch themselves, as of their own events. A note finds its zone by
// bank, patch, key and velocity (FindZone): the preset's instrument zones
// are expanded into Jzone records (the 60 generator values of each zone,
// defaults filled in, instrument global zones applied, preset key and
// velocity ranges narrowing them) and the matching one is copied to the
// caller, so a playing note owns its zone and nothing done to the file's
// channels later changes it. The file's records never change after Load.
//
// Indices read from the file (bags, generators, instruments, samples) are
// clipped to the records the file really holds, so a hostile file selects
// fewer zones but is never read past its arrays; sample data carries
// kGuardSamples zero samples before and after it for the interpolating
// readers, and the sample addresses a zone names are clamped by its users.
//
// Threads: Load on the GUI thread. Channel changes and zone lookups make no
// heap call, so the DSP modules call them on the audio thread while the
// engine runs; the object has no lock, so while an engine runs only the
// audio thread may change channels. The reference count is atomic. The audio thread lets go of a
// file with ReleaseDeferred: when that was the last reference the file is
// not freed there but put on a return list (no lock, no heap call), and
// FreeRetired frees it later on another thread (the GUI thread's idle pass,
// a new Load, a module's destruction).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CFile;

// One playable zone: a channel field (kept for the record layout, 0) and
// generators 0..59. A range generator (43 key, 44 velocity) keeps low in its
// low byte, high in its high byte.
struct Jzone {
  int16_t channel = 0;
  int16_t gen[60] = {};
  int KeyLow() const { return gen[43] & 0xFF; }
  int KeyHigh() const { return (gen[43] >> 8) & 0xFF; }
  int VelLow() const { return gen[44] & 0xFF; }
  int VelHigh() const { return (gen[44] >> 8) & 0xFF; }
};

class SoundFontData {
public:
  static constexpr int kGenerators = 60;
  static constexpr int kChannels = 16;
  static constexpr int kGuardSamples = 8;

  struct PresetHeader {
    std::string name;  // at most 20 characters
    uint16_t preset = 0;
    uint16_t bank = 0;
    uint16_t bag = 0;
  };
  struct Bag {
    uint16_t gen = 0;
    uint16_t mod = 0;
  };
  struct Gen {
    uint16_t oper = 0;
    int16_t amount = 0;
  };
  struct Instrument {
    std::string name;
    uint16_t bag = 0;
  };
  struct SampleHeader {
    std::string name;
    uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0, sample_rate = 0;
    uint8_t original_pitch = 60;
    int8_t pitch_correction = 0;
    uint16_t sample_link = 0;
    uint16_t sample_type = 0;
    bool IsRom() const { return (sample_type & 0x8000) != 0; }
    bool IsMono() const { return (sample_type & 0x1) != 0; }
    bool IsLeft() const { return (sample_type & 0x4) != 0; }
  };
  struct Channel {
    int8_t patch = -1;  // negative: none
    uint8_t bank = 255;
    uint8_t flag = 1;  // MIDI on this channel is played
  };

  SoundFontData() = default;
  ~SoundFontData() = default;
  SoundFontData(const SoundFontData&) = delete;
  SoundFontData& operator=(const SoundFontData&) = delete;

  // 0 success; 1 no file, not RIFF or not of form "sfbk" (nothing loaded).
  int Load(CFile* file);
  // Convenience for a path in the operating system's form.
  int LoadFile(const std::string& path);
  void FreeChunks();

  // Holders: AddRef when taking the object, Release when letting go; the
  // last Release deletes it.
  void AddRef() { m_ref_count.fetch_add(1); }
  void Release();
  int32_t RefCount() const { return m_ref_count.load(); }
  // Audio thread: as Release, but the last one puts the object on the
  // return list instead of freeing it; true when it did.
  bool ReleaseDeferred();
  // Not for the audio thread: frees every object on the return list.
  static void FreeRetired();
  // Objects waiting on the return list.
  static int RetiredCount();

  const PresetHeader* FindPreset(int bank, int preset) const;
  std::string GetPresetName(int bank, int preset) const;
  // 0 plays a sample with data; 2 only ROM samples; 1 no preset or sample.
  int GetPresetState(int bank, int preset) const;
  bool IsBankEmpty(int bank) const;

  void SetChannelPatch(int channel, int patch);
  void SetChannelBank(int channel, int bank);
  void SetChannelFlag(int channel, bool on);
  Channel GetChannel(int channel) const;
  // The zone a note of the preset plays: of the preset's zones whose key
  // and velocity ranges hold the note, the one expanded last. False (out
  // untouched) when the preset does not exist or no zone holds the note.
  // No heap call.
  bool FindZone(int bank, int patch, int key, int velocity, Jzone& out) const;
  // Calls f(const Jzone&) for every zone of the preset, in the order the
  // zones are expanded; false when there is no such preset. No heap call.
  template <class F>
  bool ForEachZone(int bank, int patch, F&& f) const;

  // Null for an index outside the sample headers.
  const SampleHeader* GetSampleHeader(int index) const;
  static int GetGenerator(const Jzone& zone, int generator) {
    return generator >= 0 && generator < kGenerators ? zone.gen[generator] : 0;
  }
  static void FillGeneratorDefaults(int16_t* gens);

  // The 16-bit samples (kGuardSamples zeros lie before and after them).
  const int16_t* SampleData() const;
  int32_t SampleCount() const { return m_sample_count; }

  int PresetCount() const { return static_cast<int>(m_phdr.size()); }
  const std::vector<PresetHeader>& Presets() const { return m_phdr; }

private:
  void ParseRecords(const std::vector<uint8_t>* raw);
  void PresetBags(size_t preset, size_t& b0, size_t& b1) const;
  void InstrumentBags(size_t inst, size_t& b0, size_t& b1) const;
  static void GenRange(const std::vector<Bag>& bags, const std::vector<Gen>& gens, size_t bag, size_t& g0, size_t& g1);
  bool ValidInstrument(int inst) const { return inst >= 0 && static_cast<size_t>(inst) + 1 < m_inst.size(); }
  // Calls f for each zone of the instrument (defaults and global zone
  // applied), key and velocity ranges narrowed to [key_range, vel_range].
  template <class F>
  void ForEachInstrumentZone(int instrument, int16_t key_range, int16_t vel_range, F&& f) const;
  static int16_t NarrowRange(int16_t range, int16_t by);
  // 0 a sample with data, 2 only ROM samples, 1 no sample.
  int InstrumentSampleState(int instrument) const;

  std::vector<PresetHeader> m_phdr;
  std::vector<Bag> m_pbag, m_ibag;
  std::vector<Gen> m_pgen, m_igen;
  std::vector<Instrument> m_inst;
  std::vector<SampleHeader> m_shdr;
  std::vector<uint8_t> m_smpl;  // raw bytes with the guard around them
  int32_t m_sample_count = 0;
  int32_t m_record_counts[10] = {};  // imod ibag inst pgen pbag pmod phdr shdr smpl igen

  Channel m_channels[kChannels];
  std::atomic<int32_t> m_ref_count{0};
  SoundFontData* m_next_retired = nullptr;  // link of the return list
};

inline int16_t SoundFontData::NarrowRange(int16_t range, int16_t by) {
  const int lo = std::max(range & 0xFF, by & 0xFF);
  const int hi = std::min((range >> 8) & 0xFF, (by >> 8) & 0xFF);
  return static_cast<int16_t>(lo | hi << 8);
}

template <class F>
void SoundFontData::ForEachInstrumentZone(int instrument, int16_t key_range, int16_t vel_range, F&& f) const {
  if (!ValidInstrument(instrument)) return;
  Jzone z;
  int16_t defaults[kGenerators];
  FillGeneratorDefaults(defaults);
  size_t b0, b1;
  InstrumentBags(static_cast<size_t>(instrument), b0, b1);
  for (size_t b = b0; b < b1; ++b) {
    std::copy(defaults, defaults + kGenerators, z.gen);
    size_t g0, g1;
    GenRange(m_ibag, m_igen, b, g0, g1);
    for (size_t g = g0; g < g1; ++g)
      if (m_igen[g].oper < kGenerators) z.gen[m_igen[g].oper] = m_igen[g].amount;
    if (g1 > g0 && m_igen[g1 - 1].oper == 53) {
      z.gen[43] = NarrowRange(z.gen[43], key_range);
      z.gen[44] = NarrowRange(z.gen[44], vel_range);
      f(static_cast<const Jzone&>(z));
    } else {
      std::copy(z.gen, z.gen + kGenerators, defaults);  // a global zone
    }
  }
}

// A preset's bags in file order; in each, its generators from the last to
// the first: an instrument generator expands that instrument's zones, and
// the key and velocity ranges met after it (before it in the file, up to
// the previous instrument generator) narrow them. A range with no
// instrument after it in its bag narrows nothing.
template <class F>
bool SoundFontData::ForEachZone(int bank, int patch, F&& f) const {
  const PresetHeader* p = FindPreset(bank, patch);
  if (!p) return false;
  size_t b0, b1;
  PresetBags(static_cast<size_t>(p - m_phdr.data()), b0, b1);
  for (size_t b = b0; b < b1; ++b) {
    size_t g0, g1;
    GenRange(m_pbag, m_pgen, b, g0, g1);
    for (size_t g = g1; g-- > g0;) {
      if (m_pgen[g].oper != 41) continue;
      int16_t key = static_cast<int16_t>(127 << 8), vel = static_cast<int16_t>(127 << 8);
      for (size_t r = g; r-- > g0 && m_pgen[r].oper != 41;) {
        if (m_pgen[r].oper == 43) key = NarrowRange(key, m_pgen[r].amount);
        if (m_pgen[r].oper == 44) vel = NarrowRange(vel, m_pgen[r].amount);
      }
      ForEachInstrumentZone(static_cast<uint16_t>(m_pgen[g].amount), key, vel, f);
    }
  }
  return true;
}
