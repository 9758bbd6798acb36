// libFuzzer target: any bytes as the SoundFont file of the "Soundfont
// Player" and "Soundfont Oscillator" (SoundFontData::Load), then what the
// modules do with it: a note-on's zone lookup for every preset, key and a
// few velocities (each within the preset cap, the zone found holding the
// note), the zone playback of the found zones for a few hundred steps
// (reads stay inside the sample data), and the panel's bank and patch
// lists. Damaged bags and generator ranges must load in bounded time: the
// per-input time limit of fuzz/run.sh counts a slow input as a hang.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modules/soundfont/SoundFontChannels.h"
#include "modules/soundfont/SoundFontData.h"
#include "modules/soundfont/ug_soundfont_user.h"
#include "platform/classlib/CMemFile.h"

namespace {

// The notes' zone playback, reading through a table of the interpolation's
// size (33 phases of 8 taps; the values do not matter here).
class Player : public ug_soundfont_user {
public:
  Player() : m_table(8 * 33, 0.0f) { m_interpolation_table = m_table.data(); }
  // Plays the zone of a note for a few hundred steps at a fast and a slow
  // rate, through release.
  void Play(int channel, int key, int velocity) {
    SelectZone(channel, key, velocity);
    if (!m_zone || ZoneIsRom()) return;
    for (double ratio : {0.37, 5.3}) {
      SelectZone(channel, key, velocity);
      m_increment = RatioToIncrement(ratio);
      ArmStart();
      float sum = 0.0f;
      for (int i = 0; i < 300 && Step(i >= 200); ++i) sum += Read() + (m_partner ? ReadPartner() : 0.0f);
      if (sum != sum) sum = 0.0f;  // NaN from the file's samples is no fault; only reads count
    }
  }

private:
  std::vector<float> m_table;
};

bool Holds(int16_t range, int value) { return value >= (range & 0xFF) && value <= ((range >> 8) & 0xFF); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  std::vector<uint8_t> image(data, data + size);
  CMemFile file(image.empty() ? nullptr : image.data(), static_cast<UINT>(image.size()));
  auto* sf = new SoundFontData;
  sf->AddRef();
  if (sf->Load(&file) == 0) {
    // At most: four lists cut, two bag lists' modulator indices going back,
    // two caps met.
    if (sf->LoadNotes().size() > 8) abort();
    Player player;
    player.AttachSoundFont(sf);
    for (int i = 0; i + 1 < sf->PresetCount(); ++i) {
      const SoundFontData::PresetHeader& h = sf->Presets()[static_cast<size_t>(i)];
      if (sf->FindPreset(h.bank, h.preset) != &h) continue;  // a later header of the same preset plays nothing
      size_t listed = 0;
      sf->ForEachZone(h.bank, h.preset, [&listed](const Jzone&) { ++listed; });
      if (listed > SoundFontData::kMaxPresetZones) abort();
      for (int key = 0; key < SoundFontData::kKeys; ++key) {
        if (sf->ZoneCandidates(h.bank, h.preset, key) > listed) abort();
        for (int velocity : {1, 64, 127}) {
          Jzone z;
          if (sf->FindZone(h.bank, h.preset, key, velocity, z) &&
              (!Holds(z.gen[43], key) || !Holds(z.gen[44], velocity)))
            abort();
        }
      }
      // The modules reach banks 0..255 and programs 0..127.
      if (h.bank > 255 || h.preset > 127) continue;
      player.SetPresetBank(0, h.bank, false);
      player.SetPresetPatch(0, h.preset, false);
      for (int key : {0, 60, 127}) player.Play(0, key, 100);
    }
    (void)tw::SoundFontBankList(sf);
    for (int bank : {0, 128}) (void)tw::SoundFontPatchList(sf, bank);
    player.ReleaseSoundFont();
  }
  sf->Release();
  SoundFontData::FreeRetired();
  return 0;
}
