/*
 * Converts between the text a SoundFont module saves, a file name followed by channel records, and
 * its parts, and builds the bank and patch lists offered to the user. FormatSoundFontChannels and
 * ParseSoundFontChannels are counterparts: the comma before each group and the one at the end are
 * what the parser steps by. The retire list holds replaced files until their other users have
 * released them.
 */
#include "modules/soundfont/SoundFontChannels.h"

#include <charconv>
#include <cstdio>

namespace tw {

// The comma stays with the channels, so joining both parts gives the text back: "a.sf2,  0   5 1,"
// splits into "a.sf2" and ",  0   5 1,".
void SplitSoundFontValue(const std::string& text, std::string& file, std::string& channels) {
  const size_t comma = text.find(',');
  if (comma != std::string::npos && comma > 0) {
    file = text.substr(0, comma);
    channels = text.substr(comma);
  } else {
    file = text;
    channels.clear();
  }
}

std::string FormatSoundFontChannels(const SoundFontChannels& channels) {
  std::string out;
  char buf[32];
  for (const SoundFontData::Channel& c : channels) {
    std::snprintf(buf, sizeof(buf), ",%3d %3d %1d", int(c.bank), int(c.patch), c.flag ? 1 : 0);
    out += buf;
  }
  out += ',';
  return out;
}

namespace {

// Three blank-separated integers filling [b, e) exactly.
bool ReadGroup(const char* b, const char* e, int (&v)[3]) {
  for (int& x : v) {
    while (b < e && *b == ' ') ++b;
    const auto r = std::from_chars(b, e, x);
    if (r.ec != std::errc() || r.ptr == b) return false;
    b = r.ptr;
  }
  while (b < e && *b == ' ') ++b;
  return b == e;
}

}  // namespace

bool ParseSoundFontChannels(const std::string& text, SoundFontChannels& channels) {
  // Too short for a full set of records, such as an empty text; the caller's channels stay
  // untouched.
  if (text.size() <= 127) return false;
  const char* const end = text.data() + text.size();
  const char* p = text.data() + 1;  // behind the leading comma
  for (SoundFontData::Channel& c : channels) {
    // Defaults come first, so a missing or malformed group leaves its channel at bank 0, patch 0,
    // on, and the groups after it are still read.
    c = SoundFontData::Channel{};
    c.bank = 0;
    c.patch = 0;
    c.flag = 1;
    if (p >= end) continue;
    const char* comma = p;
    while (comma < end && *comma != ',') ++comma;
    int v[3];
    if (comma < end && ReadGroup(p, comma, v) && v[0] >= 0 && v[0] <= 255 && v[1] >= -1 && v[1] <= 127 &&
        (v[2] == 0 || v[2] == 1)) {
      c.bank = static_cast<uint8_t>(v[0]);
      c.patch = static_cast<int8_t>(v[1]);
      c.flag = static_cast<uint8_t>(v[2]);
    }
    p = comma < end ? comma + 1 : end;
  }
  return true;
}

int SoundFontChoiceCommand(bool bank, double value) {
  if (!(value >= 0.0)) return 0;  // NaN too
  // Checked before the cast, so the conversion to int stays in range. Patch 12.7 becomes 12, 127.5
  // gives 0, meaning no command.
  const double limit = bank ? kSoundFontChoiceCount - 1 : 127;
  if (value > limit) return 0;
  return kSoundFontChoiceFirst + static_cast<int>(value);
}

std::string SoundFontBankList(const SoundFontData* sf) {
  if (!sf) return "<none>";
  std::string out;
  char buf[48];
  for (int b = 0; b <= 128; ++b) {
    if (sf->IsBankEmpty(b)) continue;
    std::snprintf(buf, sizeof(buf), "%sBank %3d=%d", out.empty() ? "" : ",", b, b);
    out += buf;
  }
  return out.empty() ? "Bank 0" : out;
}

std::string SoundFontPatchList(const SoundFontData* sf, int bank) {
  if (!sf) return "<none>";
  std::string out;
  char buf[64];
  for (int p = 0; p < 128; ++p) {
    if (sf->GetPresetState(bank, p) != 0) continue;
    std::snprintf(buf, sizeof(buf), "%s%3d - %s=%d", out.empty() ? "" : ",", p + 1, sf->GetPresetName(bank, p).c_str(),
                  p);
    out += buf;
  }
  return out.empty() ? "<none>" : out;
}

SoundFontRetireList::~SoundFontRetireList() {
  for (SoundFontData* sf : m_files) sf->Release();
}

// Takes over the caller's reference without adding one.
void SoundFontRetireList::Retire(SoundFontData* sf) {
  if (sf) m_files.push_back(sf);
}

int SoundFontRetireList::Collect() {
  int freed = 0;
  for (size_t i = 0; i < m_files.size();) {
    // A count of 1 is the list's own reference: nobody else holds the file, and this Release frees
    // it on the calling thread.
    if (m_files[i]->RefCount() <= 1) {
      m_files[i]->Release();
      m_files.erase(m_files.begin() + long(i));
      ++freed;
    } else {
      // Advanced only when nothing was erased, as erasing moves the next file into slot i.
      ++i;
    }
  }
  return freed;
}

}  // namespace tw
