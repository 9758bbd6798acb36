// SoundFontData: one SoundFont 2 file held in memory, with the bank and
// patch the panel shows for each of its 16 channels.
//
// The panel's SoundFont control creates the object, loads the file once
// (Load: the whole file, sample data included, through CRiffFile) and then
// shares it by reference count with the SoundFont DSP modules. A channel
// record holds a bank and a patch (SetChannelBank, SetChannelPatch); the
// DSP modules start from these records and then keep each channel's bank
// and patch themselves, as of their own events.
//
// Load also prepares, once, the zones every preset can give a note: each
// instrument's zones are expanded into Jzone records (the 60 generator
// values of each zone, defaults filled in, instrument global zones
// applied), and each preset lists its instrument zones in the order its
// preset zones name them, with the preset zone's key and velocity ranges
// narrowing theirs. A preset gives at most kMaxPresetZones zones and all
// presets at most kMaxZones together; what lies past either is left out,
// and LoadNotes says so. A note finds its zone by bank, patch, key and velocity
// (FindZone): of the preset's zones that hold the note, the one listed
// last, looked for only among the zones whose key ranges reach the key
// (at most kMaxPresetZones), and copied to the caller, so a playing note
// owns its zone and nothing done to the file's channels later changes it.
// The file's records and the prepared zones never change after Load.
//
// Indices read from the file (bags, generators, instruments, samples) are
// clipped to the records the file really holds, so a hostile file selects
// fewer zones but is never read past its arrays. A list of preset headers,
// instruments or bags whose bag or generator indices go back (ranges that
// overlap, or run backwards) is read up to the record before the one that
// goes back, and LoadNotes says where. Bags whose modulator indices go back
// are kept whole (no modulator is read); LoadNotes names the damage and
// that nothing was left out. Sample data carries kGuardSamples zero
// samples before and after it for the interpolating readers, and the
// sample addresses a zone names are clamped by its users.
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
  static constexpr int kKeys = 128;
  // The most zones one preset gives its notes to choose from: a note-on
  // looks through no more than these. Far above what real files hold (a
  // piano sampled on every key, 16 velocity layers, in stereo, is 2816).
  static constexpr size_t kMaxPresetZones = 4096;
  // The most zones all presets give together (2 MB; up to 65535 presets
  // can give zones, and each up to kMaxPresetZones).
  static constexpr size_t kMaxZones = size_t{1} << 18;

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
  // A damaged file that loads gives 0 and says what was left out in
  // LoadNotes.
  int Load(CFile* file);
  // Convenience for a path in the operating system's form.
  int LoadFile(const std::string& path);
  void FreeChunks();
  // What the last Load left out of the file, one sentence each (damaged
  // record lists, zones past the caps); empty when it read everything.
  const std::vector<std::string>& LoadNotes() const { return m_load_notes; }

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
  // True for the first holder that asks, which starts channel 10 on the
  // drums (bank 128); the holders after it (a rebuilt engine's modules)
  // find the channel's bank as MIDI left it. Any thread.
  bool FirstToChooseDrums() { return !m_drums_chosen.exchange(true); }
  // Objects waiting on the return list.
  static int RetiredCount();

  // The first preset header of the bank and preset number (the terminal
  // record is none). No heap call.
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
  // and velocity ranges hold the note, the one listed last. False (out
  // untouched) when the preset does not exist or no zone holds the note.
  // Looks through ZoneCandidates zones at most; no heap call.
  bool FindZone(int bank, int patch, int key, int velocity, Jzone& out) const;
  // How many of the preset's zones FindZone looks through for the key (0
  // for no preset or a key outside 0..127): at most kMaxPresetZones.
  size_t ZoneCandidates(int bank, int patch, int key) const;
  // Calls f(const Jzone&) for every zone of the preset, in the order the
  // preset lists them; false when there is no such preset. No heap call.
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
  // One zone a preset gives: an instrument zone, its key and velocity
  // ranges narrowed by the preset zone that names the instrument.
  struct PresetZone {
    uint32_t zone = 0;  // index into m_inst_zones
    int16_t key = 0;
    int16_t vel = 0;
  };
  // A preset's zones [first, first + count) in m_preset_zones; keys, when
  // it has zones, indexes its kKeys windows in m_key_windows.
  struct PreparedPreset {
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t keys = 0;
  };
  // The preset's zones a key's note may play lie in [first, end) of its
  // list (zones outside hold other keys only).
  struct KeyWindow {
    uint16_t first = 0;
    uint16_t end = 0;
  };
  static_assert(kMaxPresetZones <= 0xFFFF, "key windows hold preset zone indices in 16 bits");

  void ParseRecords(const std::vector<uint8_t>* raw);
  // Cuts the record lists whose indices go back (see the opening comment).
  void CutDamagedLists();
  // Expands the instrument zones and lists each preset's zones.
  void PrepareZones();
  // Lists the preset's zones; says which cap left zones out (0 none).
  enum { kPresetFull = 1, kFileFull = 2 };
  int PreparePreset(size_t preset);
  void AddLoadNote(std::string text);
  void PresetBags(size_t preset, size_t& b0, size_t& b1) const;
  void InstrumentBags(size_t inst, size_t& b0, size_t& b1) const;
  static void GenRange(const std::vector<Bag>& bags, const std::vector<Gen>& gens, size_t bag, size_t& g0, size_t& g1);
  bool ValidInstrument(int inst) const { return inst >= 0 && static_cast<size_t>(inst) + 1 < m_inst.size(); }
  static int16_t NarrowRange(int16_t range, int16_t by);
  const PreparedPreset* FindPrepared(int bank, int patch) const;
  void ZoneOf(const PresetZone& p, Jzone& out) const {
    out = m_inst_zones[p.zone];
    out.gen[43] = p.key;
    out.gen[44] = p.vel;
  }
  // 0 a sample with data, 2 only ROM samples, 1 no sample (or no such
  // instrument); read from the records once by PrepareZones.
  int InstrumentSampleState(int instrument) const;
  int ReadInstrumentSampleState(size_t instrument) const;

  std::vector<PresetHeader> m_phdr;
  std::vector<Bag> m_pbag, m_ibag;
  std::vector<Gen> m_pgen, m_igen;
  std::vector<Instrument> m_inst;
  std::vector<SampleHeader> m_shdr;
  std::vector<uint8_t> m_smpl;  // raw bytes with the guard around them
  int32_t m_sample_count = 0;
  int32_t m_record_counts[10] = {};  // imod ibag inst pgen pbag pmod phdr shdr smpl igen

  // Prepared by Load.
  std::vector<Jzone> m_inst_zones;
  std::vector<uint32_t> m_inst_first;  // instrument i's zones: [m_inst_first[i], m_inst_first[i + 1])
  std::vector<uint8_t> m_inst_state;   // InstrumentSampleState of each instrument
  std::vector<PresetZone> m_preset_zones;
  std::vector<PreparedPreset> m_prepared;  // one per preset header
  std::vector<KeyWindow> m_key_windows;
  std::vector<uint64_t> m_preset_index;  // bank << 48 | preset << 32 | header index, sorted
  std::vector<std::string> m_load_notes;

  Channel m_channels[kChannels];
  std::atomic<int32_t> m_ref_count{0};
  std::atomic<bool> m_drums_chosen{false};
  SoundFontData* m_next_retired = nullptr;  // link of the return list
};

inline int16_t SoundFontData::NarrowRange(int16_t range, int16_t by) {
  const int lo = std::max(range & 0xFF, by & 0xFF);
  const int hi = std::min((range >> 8) & 0xFF, (by >> 8) & 0xFF);
  return static_cast<int16_t>(lo | hi << 8);
}

template <class F>
bool SoundFontData::ForEachZone(int bank, int patch, F&& f) const {
  const PreparedPreset* p = FindPrepared(bank, patch);
  if (!p) return false;
  Jzone z;
  for (uint32_t i = p->first; i < p->first + p->count; ++i) {
    ZoneOf(m_preset_zones[i], z);
    f(static_cast<const Jzone&>(z));
  }
  return true;
}
