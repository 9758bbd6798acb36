#include "modules/soundfont/SoundFontData.h"

#include <algorithm>

#include "modules/soundfont/CRiffFile.h"
#include "platform/classlib/CFile.h"

namespace {
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
std::string Name20(const uint8_t* p) {
  size_t n = 0;
  while (n < 20 && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Chunk slots in the order of the record counts.
enum { kImod, kIbag, kInst, kPgen, kPbag, kPmod, kPhdr, kShdr, kSmpl, kIgen, kChunkCount };
constexpr size_t kGuardBytes = SoundFontData::kGuardSamples * 2;
}  // namespace

void SoundFontData::FillGeneratorDefaults(int16_t* g) {
  std::fill(g, g + kGenerators, int16_t{0});
  g[8] = 13500;
  for (int n : {21, 23, 25, 26, 27, 28, 30, 33, 34, 35, 36, 38}) g[n] = -12000;
  g[43] = g[44] = static_cast<int16_t>(127 << 8);  // low 0, high 127
  g[46] = g[47] = g[58] = -1;
  g[56] = 100;
}

int SoundFontData::LoadFile(const std::string& path) {
  CFile f;
  if (!f.OpenNative(path, CFile::modeRead | CFile::typeBinary)) return 1;
  return Load(&f);
}

int SoundFontData::Load(CFile* file) {
  FreeRetired();  // the files the engine let go of since the last load
  CRiffFile riff;
  uint32_t form = 0;
  if (riff.Open(file, form) != 0 || form != CRiffFile::FourCC("sfbk")) return 1;
  std::vector<uint8_t> raw[kChunkCount];
  struct Want {
    const char* list;
    const char* id;
    int slot;
    int32_t size;
    const char* description;
  } wants[] = {
      {"sdta", "smpl", kSmpl, 2, "Sample Data"},           {"pdta", "phdr", kPhdr, 38, "Preset Headers"},
      {"pdta", "pbag", kPbag, 4, "Preset Bag Headers"},    {"pdta", "pmod", kPmod, 10, "Preset Layer Modulators"},
      {"pdta", "pgen", kPgen, 4, "Preset Layers"},         {"pdta", "inst", kInst, 22, "Instruments"},
      {"pdta", "ibag", kIbag, 4, "Inst Splits"},           {"pdta", "imod", kImod, 10, "Inst Split Modulators"},
      {"pdta", "igen", kIgen, 4, "Inst Split Split Gens"}, {"pdta", "shdr", kShdr, 46, "Sample Headers"},
  };
  for (const Want& w : wants)
    riff.AddMatch(CRiffFile::riff_match(w.description, w.list, w.id, &raw[w.slot], &m_record_counts[w.slot], w.size,
                                        nullptr, w.slot == kSmpl ? kGuardBytes : 0));
  const int result = riff.ReadChunks();
  ParseRecords(raw);
  return result;
}

void SoundFontData::ParseRecords(const std::vector<uint8_t>* raw) {
  auto records = [&](int slot, size_t size) { return raw[slot].size() / size; };
  m_phdr.resize(records(kPhdr, 38));
  for (size_t i = 0; i < m_phdr.size(); ++i) {
    const uint8_t* p = raw[kPhdr].data() + 38 * i;
    m_phdr[i] = {Name20(p), U16(p + 20), U16(p + 22), U16(p + 24)};
  }
  auto bags = [&](int slot, std::vector<Bag>& out) {
    out.resize(records(slot, 4));
    for (size_t i = 0; i < out.size(); ++i) out[i] = {U16(raw[slot].data() + 4 * i), U16(raw[slot].data() + 4 * i + 2)};
  };
  bags(kPbag, m_pbag);
  bags(kIbag, m_ibag);
  auto gens = [&](int slot, std::vector<Gen>& out) {
    out.resize(records(slot, 4));
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = {U16(raw[slot].data() + 4 * i), static_cast<int16_t>(U16(raw[slot].data() + 4 * i + 2))};
  };
  gens(kPgen, m_pgen);
  gens(kIgen, m_igen);
  m_inst.resize(records(kInst, 22));
  for (size_t i = 0; i < m_inst.size(); ++i) {
    const uint8_t* p = raw[kInst].data() + 22 * i;
    m_inst[i] = {Name20(p), U16(p + 20)};
  }
  m_shdr.resize(records(kShdr, 46));
  for (size_t i = 0; i < m_shdr.size(); ++i) {
    const uint8_t* p = raw[kShdr].data() + 46 * i;
    SampleHeader& s = m_shdr[i];
    s.name = Name20(p);
    s.start = U32(p + 20);
    s.end = U32(p + 24);
    s.loop_start = U32(p + 28);
    s.loop_end = U32(p + 32);
    s.sample_rate = U32(p + 36);
    s.original_pitch = p[40];
    s.pitch_correction = static_cast<int8_t>(p[41]);
    s.sample_link = U16(p + 42);
    s.sample_type = U16(p + 44);
  }
  if (raw[kSmpl].size() >= 2 * kGuardBytes) {
    m_smpl = raw[kSmpl];
    m_sample_count = static_cast<int32_t>((m_smpl.size() - 2 * kGuardBytes) / 2);
  }
}

void SoundFontData::FreeChunks() {
  m_phdr.clear();
  m_pbag.clear();
  m_ibag.clear();
  m_pgen.clear();
  m_igen.clear();
  m_inst.clear();
  m_shdr.clear();
  m_smpl.clear();
  m_sample_count = 0;
}

void SoundFontData::Release() {
  if (m_ref_count.fetch_sub(1) == 1) {
    FreeChunks();
    delete this;
  }
}

namespace {
// The return list: a stack linked through the objects themselves. Any
// thread pushes (a compare-and-swap loop); FreeRetired takes the whole
// list at once, so no object is ever popped while another thread reads it.
std::atomic<SoundFontData*> g_retired{nullptr};
std::atomic<int> g_retired_count{0};
}  // namespace

bool SoundFontData::ReleaseDeferred() {
  if (m_ref_count.fetch_sub(1) != 1) return false;
  SoundFontData* head = g_retired.load(std::memory_order_relaxed);
  do {
    m_next_retired = head;
  } while (!g_retired.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
  g_retired_count.fetch_add(1);
  return true;
}

void SoundFontData::FreeRetired() {
  SoundFontData* p = g_retired.exchange(nullptr, std::memory_order_acquire);
  while (p) {
    SoundFontData* next = p->m_next_retired;
    g_retired_count.fetch_sub(1);
    delete p;
    p = next;
  }
}

int SoundFontData::RetiredCount() { return g_retired_count.load(); }

const int16_t* SoundFontData::SampleData() const {
  if (m_smpl.empty()) return nullptr;
  return reinterpret_cast<const int16_t*>(m_smpl.data() + kGuardBytes);
}

// A preset's bags are [bag of the preset, bag of the next); each bag needs
// the one after it for its generator range, so the last bag is terminal.
void SoundFontData::PresetBags(size_t preset, size_t& b0, size_t& b1) const {
  const size_t last = m_pbag.empty() ? 0 : m_pbag.size() - 1;
  b0 = std::min<size_t>(m_phdr[preset].bag, last);
  b1 = preset + 1 < m_phdr.size() ? std::clamp<size_t>(m_phdr[preset + 1].bag, b0, last) : b0;
}

void SoundFontData::InstrumentBags(size_t inst, size_t& b0, size_t& b1) const {
  const size_t last = m_ibag.empty() ? 0 : m_ibag.size() - 1;
  b0 = std::min<size_t>(m_inst[inst].bag, last);
  b1 = inst + 1 < m_inst.size() ? std::clamp<size_t>(m_inst[inst + 1].bag, b0, last) : b0;
}

void SoundFontData::GenRange(const std::vector<Bag>& bags, const std::vector<Gen>& gens, size_t bag, size_t& g0,
                             size_t& g1) {
  g0 = std::min<size_t>(bags[bag].gen, gens.size());
  g1 = std::clamp<size_t>(bags[bag + 1].gen, g0, gens.size());
}

const SoundFontData::PresetHeader* SoundFontData::FindPreset(int bank, int preset) const {
  for (size_t i = 0; i + 1 < m_phdr.size(); ++i)
    if (m_phdr[i].bank == bank && m_phdr[i].preset == preset) return &m_phdr[i];
  return nullptr;
}

std::string SoundFontData::GetPresetName(int bank, int preset) const {
  const PresetHeader* p = FindPreset(bank, preset);
  return p ? p->name : std::string();
}

int SoundFontData::InstrumentSampleState(int instrument) const {
  if (!ValidInstrument(instrument)) return 1;
  bool rom = false;
  size_t b0, b1;
  InstrumentBags(static_cast<size_t>(instrument), b0, b1);
  for (size_t b = b0; b < b1; ++b) {
    size_t g0, g1;
    GenRange(m_ibag, m_igen, b, g0, g1);
    for (size_t g = g0; g < g1; ++g) {
      if (m_igen[g].oper != 53) continue;
      const SampleHeader* s = GetSampleHeader(static_cast<uint16_t>(m_igen[g].amount));
      if (!s) continue;
      if (!s->IsRom()) return 0;
      rom = true;
    }
  }
  return rom ? 2 : 1;
}

int SoundFontData::GetPresetState(int bank, int preset) const {
  const PresetHeader* p = FindPreset(bank, preset);
  if (!p) return 1;
  int instrument = 0;  // the file's first instrument when no zone names one
  size_t b0, b1;
  PresetBags(static_cast<size_t>(p - m_phdr.data()), b0, b1);
  for (size_t b = b0; b < b1; ++b) {
    size_t g0, g1;
    GenRange(m_pbag, m_pgen, b, g0, g1);
    for (size_t g = g0; g < g1; ++g)
      if (m_pgen[g].oper == 41) instrument = static_cast<uint16_t>(m_pgen[g].amount);
  }
  return InstrumentSampleState(instrument);
}

bool SoundFontData::IsBankEmpty(int bank) const {
  if (m_phdr.empty()) return false;
  for (size_t p = 0; p + 1 < m_phdr.size(); ++p) {
    if (m_phdr[p].bank != bank) continue;
    size_t b0, b1;
    PresetBags(p, b0, b1);
    for (size_t b = b0; b < b1; ++b) {
      size_t g0, g1;
      GenRange(m_pbag, m_pgen, b, g0, g1);
      for (size_t g = g0; g < g1; ++g)
        if (m_pgen[g].oper == 41 && InstrumentSampleState(static_cast<uint16_t>(m_pgen[g].amount)) == 0) return false;
    }
  }
  return true;
}

void SoundFontData::SetChannelPatch(int channel, int patch) {
  if (channel >= 0 && channel < kChannels) m_channels[channel].patch = static_cast<int8_t>(patch);
}

void SoundFontData::SetChannelBank(int channel, int bank) {
  if (channel >= 0 && channel < kChannels) m_channels[channel].bank = static_cast<uint8_t>(bank);
}

void SoundFontData::SetChannelFlag(int channel, bool on) {
  if (channel >= 0 && channel < kChannels) m_channels[channel].flag = on ? 1 : 0;
}

SoundFontData::Channel SoundFontData::GetChannel(int channel) const {
  return channel >= 0 && channel < kChannels ? m_channels[channel] : Channel{};
}

bool SoundFontData::FindZone(int bank, int patch, int key, int velocity, Jzone& out) const {
  bool found = false;
  ForEachZone(bank, patch, [&](const Jzone& z) {
    if (key >= z.KeyLow() && key <= z.KeyHigh() && velocity >= z.VelLow() && velocity <= z.VelHigh()) {
      out = z;
      found = true;
    }
  });
  return found;
}

const SoundFontData::SampleHeader* SoundFontData::GetSampleHeader(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_shdr.size() ? &m_shdr[static_cast<size_t>(index)] : nullptr;
}
