/*
 * Turns the bytes of a SoundFont file into record lists and then into flat zone tables that a note
 * lookup can search by index. Load drives the stages in a fixed order: raw chunks, parsed records,
 * cutting of damaged lists, expanded instrument zones, preset zones with one window per key. Each
 * stage relies on the one before, and the lookups rely on the sorted preset index and the windows
 * built last. An object's life ends either in Release, which deletes it on the spot, or through
 * ReleaseDeferred, which parks it on a process-wide stack that FreeRetired empties.
 */
#include "modules/soundfont/SoundFontData.h"

#include <algorithm>

#include "modules/soundfont/CRiffFile.h"
#include "platform/classlib/CFile.h"

namespace {
// Built byte by byte, low byte first, so the result depends neither on the host's byte order nor
// on the pointer's alignment; records of 38 or 46 bytes leave fields at odd places.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  // The casts come before the shifts: a byte of 128 or more shifted by 24 as a plain int would run
  // into the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
std::string Name20(const uint8_t* p) {
  // A name that fills all 20 bytes has no terminator, so the length is bounded here and passed to
  // the string explicitly.
  size_t n = 0;
  while (n < 20 && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Chunk slots in the order of the record counts.
enum { kImod, kIbag, kInst, kPgen, kPbag, kPmod, kPhdr, kShdr, kSmpl, kIgen, kChunkCount };
// The guard in bytes at one end: 8 samples of 2 bytes make 16, so a guarded buffer is at least 32
// bytes long.
constexpr size_t kGuardBytes = SoundFontData::kGuardSamples * 2;
}  // namespace

void SoundFontData::FillGeneratorDefaults(int16_t* g) {
  std::fill(g, g + kGenerators, int16_t{0});
  g[8] = 13500;
  for (int n : {21, 23, 25, 26, 27, 28, 30, 33, 34, 35, 36, 38}) g[n] = -12000;
  // 127 << 8 is 32512, which still fits a signed 16-bit value; the low byte is the range's low
  // end, the high byte its high end.
  g[43] = g[44] = static_cast<int16_t>(127 << 8);  // low 0, high 127
  g[46] = g[47] = g[58] = -1;
  g[56] = 100;
}

// A path that does not open gives the same 1 as a file of the wrong form, so the caller cannot
// tell the two apart.
int SoundFontData::LoadFile(const std::string& path) {
  CFile f;
  if (!f.OpenNative(path, CFile::modeRead | CFile::typeBinary)) return 1;
  return Load(&f);
}

int SoundFontData::Load(CFile* file) {
  FreeRetired();  // the files the engine let go of since the last load
  m_load_notes.clear();
  CRiffFile riff;
  uint32_t form = 0;
  // This return comes before any record is touched: an object that already held a file keeps its
  // records, though its load notes are already cleared.
  if (riff.Open(file, form) != 0 || form != CRiffFile::FourCC("sfbk")) return 1;
  // The matches below point into this array, so it has to outlive ReadChunks. It is indexed by
  // chunk slot, and a chunk the file lacks leaves its slot empty.
  std::vector<uint8_t> raw[kChunkCount];
  // The sizes are bytes per record and must agree with the strides ParseRecords uses for the same
  // slots.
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
  // The result is only passed on at the end: whatever chunks arrived are parsed and prepared even
  // when the read reports a failure.
  const int result = riff.ReadChunks();
  ParseRecords(raw);
  // Has to run before PrepareZones, which takes each range's end from the next record and counts
  // on indices that never go back.
  CutDamagedLists();
  PrepareZones();
  return result;
}

void SoundFontData::ParseRecords(const std::vector<uint8_t>* raw) {
  // The division drops a partial record at the end: 100 bytes of 38-byte records give 2, and the
  // last 24 bytes are ignored. An empty slot gives an empty list.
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
  // The amount is kept signed because most uses are signed values; readers that need an index cast
  // it back to unsigned.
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
    // The byte is signed: 0xFE is a correction of -2, not 254.
    s.pitch_correction = static_cast<int8_t>(p[41]);
    s.sample_link = U16(p + 42);
    s.sample_type = U16(p + 44);
  }
  // Without this test the unsigned subtraction below would wrap for a buffer lacking its guards.
  // With them, 1032 bytes give (1032 - 32) / 2 = 500 samples.
  if (raw[kSmpl].size() >= 2 * kGuardBytes) {
    m_smpl = raw[kSmpl];
    m_sample_count = static_cast<int32_t>((m_smpl.size() - 2 * kGuardBytes) / 2);
  }
}

namespace {
// The first record whose index goes back from the one before it; the
// list's size when none does.
template <class T, class Index>
size_t GoesBackAt(const std::vector<T>& list, Index index) {
  // Equal neighbours are allowed, since they only make an empty range: 0, 2, 2, 5, 3 gives 4. An
  // empty list gives 0, its own size, which callers read as nothing to cut.
  for (size_t i = 1; i < list.size(); ++i)
    if (index(list[i]) < index(list[i - 1])) return i;
  return list.size();
}
}  // namespace

void SoundFontData::AddLoadNote(std::string text) { m_load_notes.push_back(std::move(text)); }

// A record's range ends where the next record's begins, so a list whose
// bag or generator indices go back gives ranges that overlap or run
// backwards: such a list is read up to the record before the one that goes
// back (that record becomes the terminal one). The bags' modulator indices
// name records the modules never read (they play no modulators), so where
// those go back in what is kept the load says so and leaves nothing out.
void SoundFontData::CutDamagedLists() {
  auto note = [this](const char* what, const char* field, size_t at, const char* outcome) {
    AddLoadNote("The " + std::string(what) + "' " + field + " indices go back at record " + std::to_string(at) + ": " +
                outcome);
  };
  auto cut = [&note](auto& list, const char* what, const char* field, size_t at) {
    if (at >= list.size()) return;
    note(what, field, at, "the records from there on are left out.");
    // The position is at least 1, so a cut never empties a list. Bag indices 0, 3, 7, 5, 9 are cut
    // at 3; what stays is 0, 3, 7, with ranges [0, 3) and [3, 7) and the third record as the end
    // mark.
    list.resize(at);
  };
  cut(m_phdr, "preset headers", "bag", GoesBackAt(m_phdr, [](const PresetHeader& h) { return h.bag; }));
  cut(m_inst, "instruments", "bag", GoesBackAt(m_inst, [](const Instrument& i) { return i.bag; }));
  for (auto [bags, what] : {std::pair{&m_pbag, "preset bags"}, std::pair{&m_ibag, "instrument bags"}}) {
    cut(*bags, what, "generator", GoesBackAt(*bags, [](const Bag& b) { return b.gen; }));
    // Looked for after the generator cut, so only bags that were kept are reported.
    const size_t mod = GoesBackAt(*bags, [](const Bag& b) { return b.mod; });
    if (mod < bags->size()) note(what, "modulator", mod, "the modules play no modulators, so this leaves nothing out.");
  }
}

// The instruments' bag indices are 16 bits and, once the lists are cut,
// their ranges never overlap, so the file expands fewer than 65536
// instrument zones (8 MB at most).
void SoundFontData::PrepareZones() {
  // Instruments are expanded before presets, because a preset zone is just an index into the
  // instrument zones plus its narrowed ranges.
  m_inst_zones.clear();
  // One entry more than there are instruments, so that entry i + 1 can be read as the end of
  // instrument i's zones.
  m_inst_first.assign(m_inst.size() + 1, 0);
  m_inst_state.assign(m_inst.size(), 1);
  int16_t defaults[kGenerators];
  Jzone z;
  for (size_t i = 0; i < m_inst.size(); ++i) {
    // Set before the validity test, so the terminal instrument gets an empty range instead of a
    // stale start.
    m_inst_first[i] = static_cast<uint32_t>(m_inst_zones.size());
    if (!ValidInstrument(static_cast<int>(i))) continue;
    m_inst_state[i] = static_cast<uint8_t>(ReadInstrumentSampleState(i));
    // Starting afresh here keeps one instrument's global zone from leaking into the next.
    FillGeneratorDefaults(defaults);
    size_t b0, b1;
    InstrumentBags(i, b0, b1);
    for (size_t b = b0; b < b1; ++b) {
      std::copy(defaults, defaults + kGenerators, z.gen);
      size_t g0, g1;
      GenRange(m_ibag, m_igen, b, g0, g1);
      // In file order, so a generator that appears twice keeps its last amount. Numbers of 60 and
      // up are skipped, as they would write past the array.
      for (size_t g = g0; g < g1; ++g)
        if (m_igen[g].oper < kGenerators) z.gen[m_igen[g].oper] = m_igen[g].amount;
      // Only a bag whose last generator is 53, the sample index, becomes a playable zone. The
      // values of other bags become the starting point for the bags after them: if bag 0 sets
      // generator 56 to 50 and names no sample, bag 1 starts with 50 there instead of 100. An
      // empty bag changes nothing.
      if (g1 > g0 && m_igen[g1 - 1].oper == 53)
        m_inst_zones.push_back(z);
      else
        std::copy(z.gen, z.gen + kGenerators, defaults);  // a global zone
    }
  }
  m_inst_first[m_inst.size()] = static_cast<uint32_t>(m_inst_zones.size());

  m_preset_zones.clear();
  m_key_windows.clear();
  // Sized before the loop and not resized in it, since PreparePreset holds a reference to its
  // entry. The terminal header's entry keeps a count of 0.
  m_prepared.assign(m_phdr.size(), PreparedPreset{});
  m_preset_index.clear();
  size_t over = 0, first_over = 0;
  bool file_full = false;
  // Written as p + 1 < size because size - 1 would wrap on an empty list.
  for (size_t p = 0; p + 1 < m_phdr.size(); ++p) {
    // Ordered by bank, then preset, then header position, so among headers with the same bank and
    // preset the first in the file sorts first, and that is the one FindPreset returns.
    m_preset_index.push_back(uint64_t{m_phdr[p].bank} << 48 | uint64_t{m_phdr[p].preset} << 32 | p);
    const int left_out = PreparePreset(p);
    // The counter moves only for presets that hit their own cap, and the first of them is
    // remembered for the note.
    if ((left_out & kPresetFull) && over++ == 0) first_over = p;
    file_full = file_full || (left_out & kFileFull);
  }
  std::sort(m_preset_index.begin(), m_preset_index.end());
  if (over) {
    const PresetHeader& h = m_phdr[first_over];
    AddLoadNote(
        "The preset \"" + h.name + "\" (bank " + std::to_string(h.bank) + ", program " + std::to_string(h.preset) +
        ")" + (over > 1 ? " and " + std::to_string(over - 1) + " more give" : std::string(" gives")) + " more than " +
        std::to_string(kMaxPresetZones) + " zones: those past " + std::to_string(kMaxPresetZones) + " are left out.");
  }
  if (file_full)
    AddLoadNote("The presets give more than " + std::to_string(kMaxZones) + " zones in all: those past " +
                std::to_string(kMaxZones) + " are left out.");
}

// The preset's bags in file order; in each, its generators from the last
// to the first: an instrument generator lists that instrument's zones, and
// the key and velocity ranges met after it (before it in the file, up to
// the previous instrument generator) narrow them. A range with no
// instrument after it in its bag narrows nothing.
int SoundFontData::PreparePreset(size_t preset) {
  PreparedPreset& out = m_prepared[preset];
  out.first = static_cast<uint32_t>(m_preset_zones.size());
  int left_out = 0;
  size_t b0, b1;
  PresetBags(preset, b0, b1);
  // The break at a cap leaves only the innermost loop; testing left_out here and in the generator
  // loop ends the other two.
  for (size_t b = b0; b < b1 && !left_out; ++b) {
    size_t g0, g1;
    GenRange(m_pbag, m_pgen, b, g0, g1);
    for (size_t g = g1; g-- > g0 && !left_out;) {
      if (m_pgen[g].oper != 41) continue;
      // Amounts are stored signed: instrument 40000 is held as -25536 and needs this cast to come
      // back as an index.
      const int instrument = static_cast<uint16_t>(m_pgen[g].amount);
      if (!ValidInstrument(instrument)) continue;
      int16_t key = static_cast<int16_t>(127 << 8), vel = static_cast<int16_t>(127 << 8);
      // Stops at the previous instrument generator, so each instrument gets only its own ranges.
      // With keys 0..60, instrument A, keys 61..127, instrument B in one bag, B is narrowed to
      // 61..127 and A to 0..60.
      for (size_t r = g; r-- > g0 && m_pgen[r].oper != 41;) {
        if (m_pgen[r].oper == 43) key = NarrowRange(key, m_pgen[r].amount);
        if (m_pgen[r].oper == 44) vel = NarrowRange(vel, m_pgen[r].amount);
      }
      for (uint32_t z = m_inst_first[size_t(instrument)]; z < m_inst_first[size_t(instrument) + 1]; ++z) {
        // Tested before each push, so a preset with exactly 4096 zones reports nothing. When both
        // caps are reached, the file's is the one reported.
        if (m_preset_zones.size() - out.first >= kMaxPresetZones || m_preset_zones.size() >= kMaxZones) {
          left_out = m_preset_zones.size() >= kMaxZones ? kFileFull : kPresetFull;
          break;
        }
        const Jzone& zone = m_inst_zones[z];
        // Zone keys 36..72 narrowed by 48..96 become 48..72. Ranges that do not meet give a low
        // above the high; such a zone stays in the list but matches no note.
        m_preset_zones.push_back({z, NarrowRange(zone.gen[43], key), NarrowRange(zone.gen[44], vel)});
      }
    }
  }
  out.count = static_cast<uint32_t>(m_preset_zones.size() - out.first);
  // No windows are made here and keys stays 0, which is a real position of another preset's
  // windows; lookups therefore test count before using keys.
  if (out.count == 0) return left_out;
  // Each key's window: from the first zone to the last that can hold a
  // note of the key (a zone with an empty range holds none).
  out.keys = static_cast<uint32_t>(m_key_windows.size());
  // The first value is above any zone index, so the minimum below always takes the first hit, and
  // an end of 0 marks a key no zone reached.
  m_key_windows.resize(m_key_windows.size() + kKeys, KeyWindow{0xFFFF, 0});
  // Taken after the resize, which may move the array.
  KeyWindow* windows = m_key_windows.data() + out.keys;
  for (uint32_t i = 0; i < out.count; ++i) {
    const PresetZone& z = m_preset_zones[out.first + i];
    if ((z.vel & 0xFF) > ((z.vel >> 8) & 0xFF)) continue;
    // A file's high byte can be as large as 255, while there are only 128 windows.
    const int hi = std::min((z.key >> 8) & 0xFF, kKeys - 1);
    for (int k = z.key & 0xFF; k <= hi; ++k) {
      // Zones come in rising order, so the end can simply be overwritten. If only zones 2 and 7
      // reach key 60, its window is [2, 8), which also takes in the zones between them.
      windows[k].first = std::min<uint16_t>(windows[k].first, static_cast<uint16_t>(i));
      windows[k].end = static_cast<uint16_t>(i + 1);
    }
  }
  // Makes unused windows [0, 0), so that end minus first is 0 in ZoneCandidates and not a negative
  // number turned into a huge size.
  for (int k = 0; k < kKeys; ++k)
    if (windows[k].end == 0) windows[k].first = 0;
  return left_out;
}

// Drops the file's contents but leaves the channel records, load notes and reference count as they
// are.
void SoundFontData::FreeChunks() {
  m_inst_zones.clear();
  m_inst_first.clear();
  m_inst_state.clear();
  m_preset_zones.clear();
  m_prepared.clear();
  m_key_windows.clear();
  m_preset_index.clear();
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
  // fetch_sub returns the count before the subtraction, so 1 means this was the last holder. The
  // count starts at 0, so a creator must call AddRef before a matching Release.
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
// Kept apart from the list and updated after a push, so it may briefly disagree with it; nothing
// here uses it to decide what to free.
std::atomic<int> g_retired_count{0};
}  // namespace

bool SoundFontData::ReleaseDeferred() {
  if (m_ref_count.fetch_sub(1) != 1) return false;
  SoundFontData* head = g_retired.load(std::memory_order_relaxed);
  do {
    // The link must be set before the object is published. When the exchange fails, head has been
    // reloaded with the current top, so the link is written again on the next round. The release
    // order pairs with the acquire in FreeRetired and makes the link visible there.
    m_next_retired = head;
  } while (!g_retired.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
  // Once the exchange has succeeded another thread may already have deleted this object, so from
  // here on no member is touched.
  g_retired_count.fetch_add(1);
  return true;
}

void SoundFontData::FreeRetired() {
  SoundFontData* p = g_retired.exchange(nullptr, std::memory_order_acquire);
  while (p) {
    // Read before the delete, which destroys the link.
    SoundFontData* next = p->m_next_retired;
    g_retired_count.fetch_sub(1);
    delete p;
    p = next;
  }
}

int SoundFontData::RetiredCount() { return g_retired_count.load(); }

const int16_t* SoundFontData::SampleData() const {
  if (m_smpl.empty()) return nullptr;
  // Skips the leading guard, so sample 0 is the file's first and the 8 positions before it can be
  // read as zeros. The pointer holds until the sample buffer is replaced or freed.
  return reinterpret_cast<const int16_t*>(m_smpl.data() + kGuardBytes);
}

// A preset's bags are [bag of the preset, bag of the next); each bag needs
// the one after it for its generator range, so the last bag is terminal.
void SoundFontData::PresetBags(size_t preset, size_t& b0, size_t& b1) const {
  const size_t last = m_pbag.empty() ? 0 : m_pbag.size() - 1;
  b0 = std::min<size_t>(m_phdr[preset].bag, last);
  // With 10 bags, last is 9, so presets starting at bags 3 and 12 give [3, 9). The final header
  // has no successor and gets an empty range. Bounding b0 by last first keeps clamp's low limit
  // from exceeding its high one.
  b1 = preset + 1 < m_phdr.size() ? std::clamp<size_t>(m_phdr[preset + 1].bag, b0, last) : b0;
}

void SoundFontData::InstrumentBags(size_t inst, size_t& b0, size_t& b1) const {
  const size_t last = m_ibag.empty() ? 0 : m_ibag.size() - 1;
  b0 = std::min<size_t>(m_inst[inst].bag, last);
  // Bounded as in PresetBags; stopping at the last bag is what lets GenRange read one bag further.
  b1 = inst + 1 < m_inst.size() ? std::clamp<size_t>(m_inst[inst + 1].bag, b0, last) : b0;
}

void SoundFontData::GenRange(const std::vector<Bag>& bags, const std::vector<Gen>& gens, size_t bag, size_t& g0,
                             size_t& g1) {
  g0 = std::min<size_t>(bags[bag].gen, gens.size());
  // Reads the bag after the given one, so the caller must never pass the last bag.
  g1 = std::clamp<size_t>(bags[bag + 1].gen, g0, gens.size());
}

const SoundFontData::PresetHeader* SoundFontData::FindPreset(int bank, int preset) const {
  // Numbers wider than 16 bits would spill into another field of the key: preset 65536 would look
  // like bank 1, preset 0.
  if (bank < 0 || bank > 0xFFFF || preset < 0 || preset > 0xFFFF) return nullptr;
  const uint64_t key = uint64_t(bank) << 48 | uint64_t(preset) << 32;
  // The key carries header position 0, so the search lands on the lowest entry of that bank and
  // preset if there is one; the compare of the upper halves then tells a hit from a mere
  // neighbour.
  const auto it = std::lower_bound(m_preset_index.begin(), m_preset_index.end(), key);
  if (it == m_preset_index.end() || (*it >> 32) != (key >> 32)) return nullptr;
  return &m_phdr[static_cast<uint32_t>(*it)];
}

const SoundFontData::PreparedPreset* SoundFontData::FindPrepared(int bank, int patch) const {
  const PresetHeader* p = FindPreset(bank, patch);
  // The header's position in its list is also its position in m_prepared.
  return p ? &m_prepared[static_cast<size_t>(p - m_phdr.data())] : nullptr;
}

std::string SoundFontData::GetPresetName(int bank, int preset) const {
  const PresetHeader* p = FindPreset(bank, preset);
  return p ? p->name : std::string();
}

int SoundFontData::InstrumentSampleState(int instrument) const {
  return ValidInstrument(instrument) ? m_inst_state[static_cast<size_t>(instrument)] : 1;
}

int SoundFontData::ReadInstrumentSampleState(size_t instrument) const {
  bool rom = false;
  size_t b0, b1;
  InstrumentBags(instrument, b0, b1);
  for (size_t b = b0; b < b1; ++b) {
    size_t g0, g1;
    GenRange(m_ibag, m_igen, b, g0, g1);
    for (size_t g = g0; g < g1; ++g) {
      if (m_igen[g].oper != 53) continue;
      const SampleHeader* s = GetSampleHeader(static_cast<uint16_t>(m_igen[g].amount));
      if (!s) continue;
      // One sample with data settles the answer, so an instrument mixing ROM and data samples
      // gives 0; 2 is returned only after the whole instrument was searched.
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
    // Each instrument generator replaces the one before, so the last one named in the preset
    // decides the state.
    for (size_t g = g0; g < g1; ++g)
      if (m_pgen[g].oper == 41) instrument = static_cast<uint16_t>(m_pgen[g].amount);
  }
  return InstrumentSampleState(instrument);
}

bool SoundFontData::IsBankEmpty(int bank) const {
  // With no headers loaded the answer is false, while a loaded file that lacks the bank gives
  // true. A bank whose instruments have only ROM samples also counts as empty.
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
  // The cast to a signed byte keeps -1, meaning no patch; a channel outside 0..15 is ignored, as
  // in the other two setters.
  if (channel >= 0 && channel < kChannels) m_channels[channel].patch = static_cast<int8_t>(patch);
}

void SoundFontData::SetChannelBank(int channel, int bank) {
  if (channel >= 0 && channel < kChannels) m_channels[channel].bank = static_cast<uint8_t>(bank);
}

void SoundFontData::SetChannelFlag(int channel, bool on) {
  if (channel >= 0 && channel < kChannels) m_channels[channel].flag = on ? 1 : 0;
}

SoundFontData::Channel SoundFontData::GetChannel(int channel) const {
  // An outside channel reads as a fresh record: no patch, bank 255, on.
  return channel >= 0 && channel < kChannels ? m_channels[channel] : Channel{};
}

bool SoundFontData::FindZone(int bank, int patch, int key, int velocity, Jzone& out) const {
  const PreparedPreset* p = FindPrepared(bank, patch);
  if (!p || p->count == 0 || key < 0 || key >= kKeys) return false;
  const KeyWindow& w = m_key_windows[p->keys + static_cast<size_t>(key)];
  // Counts down so that the zone listed last wins: a window [2, 8) tries 7 first and 2 last.
  for (uint32_t i = w.end; i-- > w.first;) {
    const PresetZone& z = m_preset_zones[p->first + i];
    // The key is tested again because a window may span zones that hold other keys only.
    if (key >= (z.key & 0xFF) && key <= ((z.key >> 8) & 0xFF) && velocity >= (z.vel & 0xFF) &&
        velocity <= ((z.vel >> 8) & 0xFF)) {
      // Copies the instrument zone with the preset's narrowed ranges put in place of its own.
      ZoneOf(z, out);
      return true;
    }
  }
  return false;
}

size_t SoundFontData::ZoneCandidates(int bank, int patch, int key) const {
  const PreparedPreset* p = FindPrepared(bank, patch);
  if (!p || p->count == 0 || key < 0 || key >= kKeys) return 0;
  const KeyWindow& w = m_key_windows[p->keys + static_cast<size_t>(key)];
  return w.end - w.first;
}

const SoundFontData::SampleHeader* SoundFontData::GetSampleHeader(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_shdr.size() ? &m_shdr[static_cast<size_t>(index)] : nullptr;
}
