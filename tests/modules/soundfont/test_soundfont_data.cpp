#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "modules/soundfont/CRiffFile.h"
#include "tests/modules/soundfont/SoundFontFixture.h"

namespace {

using namespace tw::kit;
using tw::test::sf::Dc;
using tw::test::sf::LoadSoundFont;

struct SfDeleter {
  void operator()(SoundFontData* sf) const { sf->Release(); }
};
using SfPtr = std::unique_ptr<SoundFontData, SfDeleter>;

SfPtr Load(const SoundFont2& sf, int* result = nullptr) { return SfPtr(LoadSoundFont(sf.build(), result)); }

// Instrument 0: a global zone (coarse tune 7) then two zones, keys 0-59 on
// sample 0 and 60-127 on sample 1. Instrument 1: one zone on sample 2.
SoundFont2 TwoInstruments() {
  SoundFont2 sf;
  sf.samples = {{"low", Dc(64, 1000)}, {"high", Dc(64, 2000)}, {"other", Dc(64, 3000)}};
  sf.instruments = {{"split",
                     {{{Sf2Gen::value(kGenCoarseTune, 7)}, -1},
                      {{Sf2Gen::range(kGenKeyRange, 0, 59)}, 0},
                      {{Sf2Gen::range(kGenKeyRange, 60, 127), Sf2Gen::value(kGenFineTune, -3)}, 1}}},
                    {"single", {{{}, 2}}}};
  return sf;
}

TEST(CRiffFile, WalksListsAndFillsMatchesWithCountsAndOffsets) {
  // RIFF "test": chunk "abcd" (3 bytes, padded), LIST "lst " { "data" 8 bytes }, "data" at form level.
  std::vector<uint8_t> inner = riffList("lst ", {riffChunk("data", {1, 2, 3, 4, 5, 6, 7, 8})});
  RiffOut body;
  body.id("test").bytes(riffChunk("abcd", {9, 9, 9})).bytes(inner).bytes(riffChunk("data", {7, 7}));
  std::vector<uint8_t> image = riffChunk("RIFF", body.b);
  CMemFile f(image.data(), static_cast<UINT>(image.size()));

  CRiffFile riff;
  uint32_t form = 0;
  ASSERT_EQ(riff.Open(&f, form), 0);
  EXPECT_EQ(form, CRiffFile::FourCC("test"));
  std::vector<uint8_t> listData, formData;
  int32_t listCount = -1, listOffset = -1, formCount = -1;
  riff.AddMatch({"in list", "lst ", "data", &listData, &listCount, 4, &listOffset});
  riff.AddMatch({"in form", "test", "data", &formData, &formCount, 1});
  EXPECT_EQ(riff.ReadChunks(), 0);
  EXPECT_EQ(listData, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(listCount, 2);
  EXPECT_EQ(image[static_cast<size_t>(listOffset)], 1);
  EXPECT_EQ(formData, (std::vector<uint8_t>{7, 7}));
  EXPECT_EQ(formCount, 2);
}

TEST(SoundFontData, RejectsFilesThatAreNotSoundFonts) {
  std::vector<uint8_t> notRiff(64, 'x');
  std::vector<uint8_t> wave = riffChunk("RIFF", RiffOut().id("WAVE").b);
  std::vector<uint8_t> empty;
  for (auto* image : {&notRiff, &wave, &empty}) {
    int r = 0;
    SfPtr sf(LoadSoundFont(*image, &r));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(sf->PresetCount(), 0);
    EXPECT_EQ(sf->FindPreset(0, 0), nullptr);
  }
}

TEST(SoundFontData, GlobalZoneSetsDefaultsOfLaterZonesAndPresetRangeNarrowsItsInstrument) {
  SoundFont2 def = TwoInstruments();
  // Preset 0: instrument 1 for keys 0-127, then instrument 0 narrowed to keys 50-70.
  def.presets = {{"piano", 0, 0, {{{}, 1}, {{Sf2Gen::range(kGenKeyRange, 50, 70)}, 0}}}};
  int r = -1;
  SfPtr sf = Load(def, &r);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(sf->GetPresetName(0, 0), "piano");
  EXPECT_EQ(sf->GetPresetName(0, 1), "");

  std::vector<Jzone> zones;
  auto collect = [&zones](const Jzone& z) { zones.push_back(z); };
  EXPECT_FALSE(sf->ForEachZone(255, 0, collect));  // no such bank
  EXPECT_TRUE(zones.empty());
  ASSERT_TRUE(sf->ForEachZone(0, 0, collect));
  ASSERT_EQ(zones.size(), 3u);

  // Instrument 1's zone keeps the full range; instrument 0's are narrowed.
  const Jzone& single = zones[0];
  EXPECT_EQ(single.KeyLow(), 0);
  EXPECT_EQ(single.KeyHigh(), 127);
  EXPECT_EQ(single.gen[51], 0);
  const Jzone& low = zones[1];
  EXPECT_EQ(low.KeyLow(), 50);
  EXPECT_EQ(low.KeyHigh(), 59);
  EXPECT_EQ(low.gen[51], 7);  // from the global zone
  const Jzone& high = zones[2];
  EXPECT_EQ(high.KeyLow(), 60);
  EXPECT_EQ(high.KeyHigh(), 70);
  EXPECT_EQ(high.gen[51], 7);
  EXPECT_EQ(high.gen[52], -3);
  EXPECT_EQ(high.gen[8], 13500);  // untouched defaults
  EXPECT_EQ(high.gen[58], -1);

  // Overlaps: the zone added last wins; outside the narrowed keys the first.
  struct Case {
    int key, sample;
  } cases[] = {{40, 2}, {55, 0}, {65, 1}, {71, 2}};
  for (const Case& c : cases) {
    Jzone z;
    ASSERT_TRUE(sf->FindZone(0, 0, c.key, 100, z)) << c.key;
    EXPECT_EQ(z.gen[53], c.sample) << c.key;
  }
  Jzone none;
  none.gen[53] = 99;
  EXPECT_FALSE(sf->FindZone(0, 5, 60, 100, none));   // no such preset
  EXPECT_FALSE(sf->FindZone(0, -1, 60, 100, none));  // no patch
  EXPECT_EQ(none.gen[53], 99);                       // left alone

  // A channel record only holds the bank and patch the panel shows.
  EXPECT_EQ(sf->GetChannel(0).patch, -1);
  EXPECT_EQ(sf->GetChannel(0).bank, 255);
  sf->SetChannelPatch(0, 0);
  sf->SetChannelBank(0, 128);
  EXPECT_EQ(sf->GetChannel(0).patch, 0);
  EXPECT_EQ(sf->GetChannel(0).bank, 128);
  EXPECT_EQ(sf->GetChannel(1).patch, -1);
}

TEST(SoundFontData, VelocityRangesChooseZones) {
  SoundFont2 def;
  def.samples = {{"soft", Dc(16, 100)}, {"loud", Dc(16, 200)}};
  def.instruments = {{"v", {{{Sf2Gen::range(kGenVelRange, 0, 63)}, 0}, {{Sf2Gen::range(kGenVelRange, 64, 127)}, 1}}}};
  def.presets = {{"p", 3, 1, {{{}, 0}}}};
  SfPtr sf = Load(def);
  Jzone z;
  ASSERT_TRUE(sf->FindZone(1, 3, 60, 63, z));
  EXPECT_EQ(z.gen[53], 0);
  ASSERT_TRUE(sf->FindZone(1, 3, 60, 64, z));
  EXPECT_EQ(z.gen[53], 1);
  EXPECT_EQ(sf->GetPresetState(1, 3), 0);
  EXPECT_FALSE(sf->IsBankEmpty(1));
  EXPECT_TRUE(sf->IsBankEmpty(0));
}

TEST(SoundFontData, RomSamplesMakeABankEmptyAndItsPresetsState2) {
  SoundFont2 def;
  def.samples = {{"rom", Dc(16, 0)}};
  def.samples[0].type = 0x8001;
  def.instruments = {{"i", {{{}, 0}}}};
  def.presets = {{"rom preset", 0, 5, {{{}, 0}}}};
  SfPtr sf = Load(def);
  EXPECT_EQ(sf->GetPresetState(5, 0), 2);
  EXPECT_EQ(sf->GetPresetState(5, 1), 1);
  EXPECT_TRUE(sf->IsBankEmpty(5));
  SoundFontData none;
  EXPECT_FALSE(none.IsBankEmpty(0));  // nothing loaded
}

TEST(SoundFontData, GeneratorDefaults) {
  int16_t g[60];
  SoundFontData::FillGeneratorDefaults(g);
  for (int n = 0; n < 60; ++n) {
    int expect = 0;
    if (n == 8) expect = 13500;
    if (n == 21 || n == 23 || (n >= 25 && n <= 28) || n == 30 || (n >= 33 && n <= 36) || n == 38) expect = -12000;
    if (n == 43 || n == 44) expect = 127 << 8;
    if (n == 46 || n == 47 || n == 58) expect = -1;
    if (n == 56) expect = 100;
    EXPECT_EQ(g[n], expect) << "generator " << n;
  }
}

// Hostile files: indices and sizes that point past the records never read
// past them; the file loads what it can.
TEST(SoundFontData, HostileIndicesAndSizesAreClipped) {
  SoundFont2 def = TwoInstruments();
  def.presets = {{"p", 0, 0, {{{}, 0}}}};
  const std::vector<uint8_t> good = def.build();
  auto at = [&](const char* id) {
    const long pos = riffFind(good, id);
    EXPECT_GE(pos, 0) << id;
    return static_cast<size_t>(pos) + 8;
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
    int result;
  } cases[] = {
      {"preset bag index beyond pbag", [&](auto& b) { putU16(b, at("phdr") + 24, 500); }, 0},
      {"terminal preset bag beyond pbag", [&](auto& b) { putU16(b, at("phdr") + 38 + 24, 0xFFFF); }, 0},
      {"generator index beyond pgen", [&](auto& b) { putU16(b, at("pbag") + 4, 0xFFFF); }, 0},
      {"instrument index beyond inst", [&](auto& b) { putU16(b, at("pgen") + 2, 77); }, 0},
      {"instrument bag beyond ibag", [&](auto& b) { putU16(b, at("inst") + 22 + 20, 0xFFFF); }, 0},
      {"sample id beyond shdr", [&](auto& b) { putU16(b, at("igen") + 4 * 2 + 2, 999); }, 0},
      {"sample end beyond data", [&](auto& b) { putU32(b, at("shdr") + 24, 0x7FFFFFFF); }, 0},
      {"smpl size beyond file", [&](auto& b) { putU32(b, at("smpl") - 4, 0x7FFFFFF0); }, 0},
      {"RIFF size beyond file", [&](auto& b) { putU32(b, 4, 0xFFFFFFF0); }, 0},
      {"cut in the preset data", [&](auto& b) { b.resize(at("pbag")); }, 0},
      {"cut in the header", [&](auto& b) { b.resize(10); }, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    c.edit(image);
    int r = -1;
    SfPtr sf(LoadSoundFont(image, &r));
    EXPECT_EQ(r, c.result) << c.what;
    for (int bank : {0, 128})
      for (int key = 0; key < 128; key += 9) {
        Jzone z;
        if (sf->FindZone(bank, 0, key, 100, z)) {
          const SoundFontData::SampleHeader* s = sf->GetSampleHeader(z.gen[53]);
          (void)s;  // may be null for a bad sample id: the players check it
        }
      }
    (void)sf->GetPresetState(0, 0);
    (void)sf->IsBankEmpty(0);
  }
}

// A note-on looks through no more of a preset's zones than the cap,
// whatever the file: 16,000 references to an instrument of 16,000 zones
// (256 million zones read as written) give the cap, and the load says so.
TEST(SoundFontData, ANoteLooksThroughAtMostThePresetCap) {
  int r = -1;
  SfPtr sf(LoadSoundFont(manyInstrumentReferences(16000, 16000).build(), &r));
  ASSERT_EQ(r, 0);
  for (int key : {0, 60, 127}) {
    EXPECT_EQ(sf->ZoneCandidates(0, 0, key), SoundFontData::kMaxPresetZones) << key;
    Jzone z;
    ASSERT_TRUE(sf->FindZone(0, 0, key, 100, z)) << key;
    EXPECT_EQ(z.gen[53], 0);
  }
  size_t listed = 0;
  sf->ForEachZone(0, 0, [&listed](const Jzone&) { ++listed; });
  EXPECT_EQ(listed, SoundFontData::kMaxPresetZones);
  EXPECT_EQ(sf->LoadNotes(),
            std::vector<std::string>{"The preset \"many\" (bank 0, program 0) gives more than 4096 zones: those past "
                                     "4096 are left out."});
  EXPECT_EQ(sf->ZoneCandidates(0, 1, 60), 0u);  // no such preset
  EXPECT_EQ(sf->ZoneCandidates(0, 0, 128), 0u);

  // 66 presets of 4000 zones: the last one gets what is left of the
  // zones all presets may give.
  SoundFont2 def = manyInstrumentReferences(1, 4000);
  for (uint16_t p = 1; p < 66; ++p) def.presets.push_back({"more", p, 0, {{{}, 0}}});
  sf = Load(def);
  EXPECT_EQ(sf->ZoneCandidates(0, 64, 60), 4000u);
  EXPECT_EQ(sf->ZoneCandidates(0, 65, 60), SoundFontData::kMaxZones - 65 * 4000);
  EXPECT_EQ(sf->LoadNotes(), std::vector<std::string>{
                                 "The presets give more than 262144 zones in all: those past 262144 are left out."});
}

// A note-on looks only at the zones whose key ranges reach its key.
TEST(SoundFontData, ANoteLooksOnlyAtTheZonesOfItsKey) {
  SoundFont2 def;
  def.samples = {{"s", Dc(16, 100)}};
  for (int k = 0; k < 128; ++k) def.instruments.push_back({"k", {{{Sf2Gen::range(kGenKeyRange, k, k)}, 0}}});
  Sf2Preset p{"keys", 0, 0, {}};
  for (int k = 0; k < 128; ++k) p.zones.push_back({{}, k});
  def.presets = {p};
  SfPtr sf = Load(def);
  EXPECT_TRUE(sf->LoadNotes().empty());
  for (int key : {0, 64, 127}) {
    EXPECT_EQ(sf->ZoneCandidates(0, 0, key), 1u) << key;
    Jzone z;
    ASSERT_TRUE(sf->FindZone(0, 0, key, 1, z));
    EXPECT_EQ(z.KeyLow(), key);
  }
}

// Record lists whose indices go back (ranges that overlap or run
// backwards) are read up to the record before the one that goes back;
// the load says where, and what lies before plays.
TEST(SoundFontData, ListsWhoseIndicesGoBackAreReadUpToThere) {
  {
    // The bags of 0, 400, 0, 400, ...: read as written, a note-on expands
    // 40,000 zones of 400 generators each.
    int r = -1;
    SfPtr sf(LoadSoundFont(overlappingBags(400), &r));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(sf->LoadNotes(),
              (std::vector<std::string>{
                  "The preset bags' generator indices go back at record 2: the records from there on are left out.",
                  "The instrument bags' generator indices go back at record 2: the records from there on are left "
                  "out."}));
    EXPECT_EQ(sf->ZoneCandidates(0, 0, 60), 400u);  // bag 0's 400 references to one zone
    Jzone z;
    ASSERT_TRUE(sf->FindZone(0, 0, 60, 100, z));
    EXPECT_EQ(z.gen[53], 0);
  }
  // Presets "a" and "b" on instruments 0 and 1: a record's index raised
  // above the next one's; "a" still plays.
  SoundFont2 def = TwoInstruments();
  def.presets = {{"a", 0, 0, {{{}, 0}}}, {"b", 1, 0, {{{}, 1}}}};
  const std::vector<uint8_t> good = def.build();
  auto at = [&](const char* id) { return static_cast<size_t>(riffFind(good, id)) + 8; };
  const struct {
    size_t field;
    const char* note;
  } cases[] = {
      {at("phdr") + 38 + 24, "The preset headers' bag indices go back at record 2"},
      {at("inst") + 22 + 20, "The instruments' bag indices go back at record 2"},
      {at("pbag") + 4, "The preset bags' generator indices go back at record 2"},
      {at("ibag") + 3 * 4, "The instrument bags' generator indices go back at record 4"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> image = good;
    putU16(image, c.field, 0xFFFF);
    int r = -1;
    SfPtr sf(LoadSoundFont(image, &r));
    EXPECT_EQ(r, 0) << c.note;
    EXPECT_EQ(sf->LoadNotes(),
              std::vector<std::string>{std::string(c.note) + ": the records from there on are left out."});
    Jzone z;
    EXPECT_TRUE(sf->FindZone(0, 0, 40, 100, z)) << c.note;
  }
}

// The bags' modulator indices name records the modules never read: where
// they go back, every zone stays as the undamaged file gives it, and the
// load names the damage without a cut.
TEST(SoundFontData, BagsWhoseModulatorIndicesGoBackKeepEveryZone) {
  SoundFont2 def = TwoInstruments();
  def.presets = {{"a", 0, 0, {{{}, 0}}}, {"b", 1, 0, {{{}, 1}}}};
  const std::vector<uint8_t> good = def.build();
  auto zones = [](const SoundFontData& sf, int preset) {
    std::vector<std::vector<int16_t>> out;
    sf.ForEachZone(0, preset, [&out](const Jzone& z) { out.emplace_back(z.gen, z.gen + SoundFontData::kGenerators); });
    return out;
  };
  const SfPtr intact = Load(def);
  ASSERT_EQ(zones(*intact, 0).size(), 2u);
  ASSERT_EQ(zones(*intact, 1).size(), 1u);
  const struct {
    const char* bags;
    std::vector<uint16_t> modulators;
    const char* note;
  } cases[] = {
      // Preset bags 0 and 1 (presets "a" and "b") and the terminal one.
      {"pbag", {0, 0xFFFF, 0}, "The preset bags' modulator indices go back at record 2"},
      {"pbag", {1, 0, 2}, "The preset bags' modulator indices go back at record 1"},
      // Instrument bags: the global zone and two zones of instrument 0,
      // one of instrument 1, the terminal one.
      {"ibag", {0, 0, 0, 0xFFFF, 0}, "The instrument bags' modulator indices go back at record 4"},
      {"ibag", {1, 0, 2}, "The instrument bags' modulator indices go back at record 1"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> image = good;
    putBagModulators(image, c.bags, c.modulators);
    int r = -1;
    SfPtr sf(LoadSoundFont(image, &r));
    EXPECT_EQ(r, 0) << c.note;
    EXPECT_EQ(sf->LoadNotes(),
              std::vector<std::string>{std::string(c.note) +
                                       ": the modules play no modulators, so this leaves nothing out."});
    for (int preset : {0, 1}) EXPECT_EQ(zones(*sf, preset), zones(*intact, preset)) << c.note;
    for (int key : {40, 80}) {
      Jzone z;
      EXPECT_TRUE(sf->FindZone(0, 0, key, 100, z)) << c.note << " key " << key;
      EXPECT_EQ(z.gen[53], key < 60 ? 0 : 1) << c.note;
    }
  }
}

TEST(SoundFontData, DebianGeneralMidiSoundFont) {
  const char* path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (std::FILE* f = std::fopen(path, "rb"))
    std::fclose(f);
  else
    GTEST_SKIP() << "timgm6mb-soundfont is not installed (" << path << ")";
  SfPtr sf(new SoundFontData);
  sf->AddRef();
  ASSERT_EQ(sf->LoadFile(path), 0);
  EXPECT_GT(sf->PresetCount(), 128);
  EXPECT_GT(sf->SampleCount(), 1000000);
  EXPECT_FALSE(sf->IsBankEmpty(0));
  EXPECT_FALSE(sf->GetPresetName(0, 0).empty());
  // Sixteen programs and the drum kit: each finds a zone for middle C.
  for (int ch = 0; ch < 16; ++ch) {
    Jzone found;
    ASSERT_TRUE(sf->FindZone(ch == 9 ? 128 : 0, ch == 9 ? 0 : ch * 7, ch == 9 ? 38 : 60, 100, found))
        << "channel " << ch;
    const Jzone* z = &found;
    const SoundFontData::SampleHeader* s = sf->GetSampleHeader(z->gen[53]);
    ASSERT_NE(s, nullptr);
    EXPECT_LE(s->end, static_cast<uint32_t>(sf->SampleCount()));
  }
}

}  // namespace
