/*
 * Turns the notes of the SoundFont modules into positions within a file's sample data and reads
 * interpolated samples there. A module first attaches to a file, directly or through its document
 * twin, which also fills its own presets. SelectZone then looks up a note's zone in that file and
 * works out start, end, loop and partner offset. Step moves the position, with Wrap deciding what
 * happens at the limit, and ReadAt filters the samples around it. m_interpolation_table is not set
 * here and has to be in place before reading, since ReadAt gives 0 without it.
 */
#include "modules/soundfont/ug_soundfont_user.h"

#include <algorithm>
#include <cmath>

#include "engine/graph/DocumentLink.h"
#include "engine/master/lock_free_fifo.h"
#include "modules/soundfont/SoundFontDocument.h"

const char kSoundFontBankHelp[] =
    "Provides external choice of bank. NOTE: Changing bank via external control only works while audio engine is "
    "running";
const char kSoundFontPatchHelp[] =
    "Provides external choice of patch. NOTE: Changing patch via external control only works while audio engine is "
    "running";

namespace {
// Empties SoundFontData's return list at the application's idle pass.
class RetiredSoundFonts : public Refreshable {
public:
  void Refresh() override { SoundFontData::FreeRetired(); }
};
RetiredSoundFonts g_retired_sound_fonts;
}  // namespace

ug_soundfont_user::~ug_soundfont_user() { ReleaseSoundFont(); }

void ug_soundfont_user::AttachSoundFont(SoundFontData* sf, RefreshQueue* idle) {
  // The new reference is taken before the old one is let go, so attaching the file already held
  // cannot drop its last reference in between.
  if (sf) sf->AddRef();
  SoundFontData* old = m_soundfont;
  // These pointers belong to the old file, so they are cleared before its reference goes. With
  // m_samples null, ReadAt returns silence until SelectZone succeeds again.
  m_zone = nullptr;
  m_sample = m_partner = nullptr;
  m_samples = nullptr;
  m_soundfont = sf;
  for (int ch = 0; ch < SoundFontData::kChannels; ++ch)
    m_presets[ch] = sf ? sf->GetChannel(ch) : SoundFontData::Channel{};
  if (old && old->ReleaseDeferred() && idle) idle->Add(&g_retired_sound_fonts);
}

void ug_soundfont_user::SetPresetBank(int channel, int bank, bool publish) {
  // Eight unsigned bits are needed here, because the drum bank is 128.
  m_presets[channel & 15].bank = static_cast<uint8_t>(bank);
  if (publish && m_soundfont) m_soundfont->SetChannelBank(channel, bank);
}

void ug_soundfont_user::SetPresetPatch(int channel, int patch, bool publish) {
  m_presets[channel & 15].patch = static_cast<int8_t>(patch);
  if (publish && m_soundfont) m_soundfont->SetChannelPatch(channel, patch);
}

void ug_soundfont_user::ReleaseSoundFont() {
  m_zone = nullptr;
  m_sample = m_partner = nullptr;
  m_samples = nullptr;
  if (m_soundfont) m_soundfont->Release();
  m_soundfont = nullptr;
  SoundFontData::FreeRetired();
}

tw::ISoundFontDocument* ug_soundfont_user::SoundFontDocumentOf(tw::IDspDocument* doc) {
  return dynamic_cast<tw::ISoundFontDocument*>(doc);
}

int ug_soundfont_user::SelectedChannelOf(tw::IDspDocument* doc) {
  const tw::ISoundFontDocument* d = SoundFontDocumentOf(doc);
  return d ? std::clamp(d->GetSelectedChannel(), 0, SoundFontData::kChannels - 1) : 0;
}

void ug_soundfont_user::AttachFromDocument(tw::IDspDocument* doc, RefreshQueue* idle) {
  tw::ISoundFontDocument* d = SoundFontDocumentOf(doc);
  AttachSoundFont(d ? d->GetSoundFontData() : nullptr, idle);
  // Index 9 is channel 10. Without a file nothing is published and only this module's own preset
  // moves to bank 128.
  if (!m_soundfont || m_soundfont->FirstToChooseDrums()) SetPresetBank(9, 128, true);
}

uint32_t ug_soundfont_user::RatioToIncrement(double ratio) {
  const double inc = std::trunc(ratio * 16777216.0);
  // Written as a negated test so that NaN gives 0 as well. A ratio of 1.5 gives 25165824.
  if (!(inc > 0.0)) return 0;
  return inc >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(inc);
}

void ug_soundfont_user::SelectZone(int channel, int key, int velocity) {
  const SoundFontData::Channel preset = Preset(channel);
  m_zone = m_soundfont && m_soundfont->FindZone(preset.bank, preset.patch, key, velocity, m_zone_record)
               ? &m_zone_record
               : nullptr;
  if (!m_zone) return;
  const SoundFontData::SampleHeader* sample = m_soundfont->GetSampleHeader(m_zone->gen[53]);
  const int32_t count = m_soundfont->SampleCount();
  if (!sample || !m_soundfont->SampleData()) {
    m_zone = nullptr;  // a zone naming no sample, or a file without data
    return;
  }
  m_sample = sample;
  // The zone and sample stay set, so ZoneIsRom can tell the caller.
  if (sample->IsRom()) return;
  m_partner = nullptr;
  if (!sample->IsMono()) {
    m_partner = m_soundfont->GetSampleHeader(sample->sample_link);
    // The link of a left sample names its right one, so swapping makes the right sample primary.
    // All addresses below are then based on the right sample's header.
    if (m_partner && sample->IsLeft()) std::swap(m_sample, m_partner);
  }
  const int16_t* g = m_zone->gen;
  // Coarse offsets count in units of 32768 samples: base 1000, fine 10 and coarse 1 give 33778.
  // The sum is 64 bits wide so that it cannot overflow before the clamp.
  auto address = [&](uint32_t base, int fine, int coarse) {
    const int64_t a = static_cast<int64_t>(base) + fine + 32768LL * coarse;
    return static_cast<int32_t>(std::clamp<int64_t>(a, 0, count));
  };
  m_position = address(m_sample->start, g[0], g[4]);
  m_end = std::max(m_position, address(m_sample->end, g[1], g[12]));
  m_loop_start = address(m_sample->loop_start, g[2], g[45]);
  m_loop_end = address(m_sample->loop_end, g[3], g[50]);
  m_loop_mode = static_cast<uint8_t>(g[54] & 3);
  if (m_loop_end <= m_loop_start) m_loop_mode = 0;  // an empty loop cannot play
  if (!(m_loop_mode & 1)) m_loop_end = m_end;
  // Step compares the position with this one value only, whichever of loop end and sample end
  // comes first.
  m_limit = std::min(m_loop_end, m_end);
  m_partner_offset = 0;
  if (m_partner) {
    const int64_t offset = static_cast<int64_t>(m_partner->start) - m_sample->start;
    // The partner reads the primary's span shifted by the offset: it must
    // lie inside the data, else the zone plays mono.
    const int64_t lo = std::min(m_position, m_loop_start) + offset;
    const int64_t hi = std::max(m_end, m_loop_end) + offset;
    if (lo < 0 || hi > count)
      m_partner = nullptr;
    else
      m_partner_offset = static_cast<int32_t>(offset);
  }
  m_partner_position = m_position + m_partner_offset;
  m_samples = m_soundfont->SampleData();
}

bool ug_soundfont_user::Wrap(bool released) {
  if (m_loop_mode == 0 || (m_loop_mode == 3 && released)) {
    // From here on only the real end matters, so the limit moves there and Step stops calling Wrap
    // until it is reached.
    m_limit = m_end;
    return m_position < m_end;
  }
  const int32_t length = m_loop_end - m_loop_start;
  // The overshoot is kept, so the loop stays in tune: with a loop from 100 to 200, position 205
  // becomes 105. The remainder also covers an increment that jumps over the loop more than once.
  int32_t over = (m_position - m_loop_end) % length;
  if (over < 0) over += length;
  m_position = m_loop_start + over;
  return true;
}

float ug_soundfont_user::ReadAt(int32_t p) const {
  if (!m_samples || !m_interpolation_table) return 0.0f;
  const uint32_t f = m_fraction > 0 ? static_cast<uint32_t>(m_fraction) : 0u;
  // The top 5 of the 24 fraction bits pick phase 0 to 31 and the low 19 blend towards the next, so
  // c1 reaches phase 32 at most.
  const uint32_t k = f >> 19;
  const float u = static_cast<float>(f & 0x7FFFF);
  const float* c0 = m_interpolation_table + 8 * k;
  const float* c1 = c0 + 8;
  // The eight taps cover p - 3 to p + 4, so near either end of the data they rely on the guard
  // samples.
  const int16_t* s = m_samples + p - 3;
  float a0 = 0.0f, a1 = 0.0f;
  for (int j = 0; j < 8; ++j) {
    a0 += s[j] * c0[j];
    a1 += s[j] * c1[j];
  }
  // The blend weights add up to 2^19 and a full-scale sample is 2^15, so 2^34 times 2^-36 gives
  // 0.25.
  return (a0 * (524288.0f - u) + a1 * u) * 1.4551915228366852e-11f;  // 2^-36
}
