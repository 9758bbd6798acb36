// ug_soundfont_user: the zone playback shared by the SoundFont DSP modules.
//
// Each module keeps the bank and patch of every channel itself (its
// presets), starting from the file's channel records when it attaches and
// changed by its own events in time order, so what another module or
// voice does meanwhile never changes which preset its next note plays.
// SelectZone copies the zone of a note, from the preset its channel has
// now, into the module (a note owns its zone for its whole life) and
// turns the zone's sample header and address generators into sample
// positions (start, end, loop) and a loop mode; a stereo zone gets its
// partner sample, arranged so that the primary is always the right sample
// and the partner the left one. Step advances the playback position by the
// 8.24 fixed-point increment, looping or ending as the loop mode says, and
// Read gives the sample at the position through the 8-point windowed-sinc
// table (33 phases of 8 taps, linear between neighbouring phases; full
// scale reads as +-0.25).
//
// Positions are sample indices into SoundFontData::SampleData(). Every
// address a zone names is clamped into the sample data, and a loop that is
// empty or reversed plays as no loop, so reads stay inside the data and its
// guard samples whatever the file says.
//
// Real-time: SelectZone, Step and Read run on the audio thread and make no
// heap call. AttachSoundFont (also called on the audio thread when the
// panel loads a new file) hands the file it lets go of back through
// SoundFontData's return list, which the application's idle pass empties;
// ReleaseSoundFont (destruction) frees a file whose last holder it was.
#pragma once

#include <cstdint>

#include "modules/soundfont/SoundFontData.h"

namespace tw {
class IDspDocument;
class ISoundFontDocument;
}  // namespace tw

// Help texts of the "Bank" and "Patch" plugs of the SoundFont modules.
extern const char kSoundFontBankHelp[];
extern const char kSoundFontPatchHelp[];

class RefreshQueue;

class ug_soundfont_user {
public:
  ug_soundfont_user() = default;
  virtual ~ug_soundfont_user();
  ug_soundfont_user(const ug_soundfont_user&) = delete;
  ug_soundfont_user& operator=(const ug_soundfont_user&) = delete;

  // Takes a reference to sf (may be null) after letting go of the one held;
  // a file let go of for good goes on the return list, and idle (when
  // given) is asked to empty it at its next pass. Any thread.
  void AttachSoundFont(SoundFontData* sf, RefreshQueue* idle = nullptr);
  // Not for the audio thread.
  void ReleaseSoundFont();
  // The document twin's SoundFont side (null when the twin has none), its
  // selected channel (0 without one), and attaching to its file; the
  // attached file's channel 10 starts on bank 128 (drums) when the file is
  // first attached (a rebuilt engine finds it as MIDI left it).
  static tw::ISoundFontDocument* SoundFontDocumentOf(tw::IDspDocument* doc);
  static int SelectedChannelOf(tw::IDspDocument* doc);
  void AttachFromDocument(tw::IDspDocument* doc, RefreshQueue* idle);

  // The channel's bank and patch as this module knows them.
  SoundFontData::Channel Preset(int channel) const { return m_presets[channel & 15]; }
  // Changes this module's preset of a channel; with publish also the file's
  // channel record, which the panel shows.
  void SetPresetBank(int channel, int bank, bool publish);
  void SetPresetPatch(int channel, int patch, bool publish);

  // Sets zone (null when none) from the channel's preset; with a zone whose
  // sample is a ROM sample the addresses stay as they were.
  void SelectZone(int channel, int key, int velocity);
  bool ZoneIsRom() const { return m_sample && m_sample->IsRom(); }

  // One playback step; false when the note has reached its end.
  // released: loop mode 3 (loop until release) stops looping.
  bool Step(bool released) {
    m_fraction += m_increment;
    if (m_fraction > 0xFFFFFF) {
      m_position += static_cast<int32_t>(m_fraction >> 24);
      m_fraction &= 0xFFFFFF;
      if (m_position >= m_limit && !Wrap(released)) return false;
      m_partner_position = m_position + m_partner_offset;
    }
    return true;
  }
  float Read() const { return ReadAt(m_position); }
  float ReadPartner() const { return ReadAt(m_partner_position); }
  // The interpolated sample at index p and the current fraction.
  float ReadAt(int32_t p) const;

  // Starts the playback position so that the first Step lands on the start
  // sample.
  void ArmStart() { m_fraction = -static_cast<int64_t>(m_increment); }
  // 2^24 x ratio as an increment, clamped to what 32 bits hold.
  static uint32_t RatioToIncrement(double ratio);

  const Jzone* m_zone = nullptr;  // null or m_zone_record
  const SoundFontData::SampleHeader* m_sample = nullptr;
  const SoundFontData::SampleHeader* m_partner = nullptr;
  uint8_t m_loop_mode = 0;
  uint32_t m_increment = 0;
  // Below 2^24 after every step. Signed and wide, so that a first step
  // taken with a smaller increment than the one the start was armed with
  // stays before the start sample instead of wrapping far past it.
  int64_t m_fraction = 0;
  int32_t m_position = 0;
  int32_t m_partner_position = 0;
  int32_t m_loop_start = 0;
  int32_t m_loop_end = 0;
  int32_t m_end = 0;
  int32_t m_limit = 0;
  int32_t m_partner_offset = 0;
  SoundFontData* m_soundfont = nullptr;
  const float* m_interpolation_table = nullptr;

private:
  bool Wrap(bool released);
  const int16_t* m_samples = nullptr;
  Jzone m_zone_record;
  SoundFontData::Channel m_presets[SoundFontData::kChannels];
};
