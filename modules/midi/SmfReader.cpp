/*
 * Checks a Standard MIDI File, walks its events and turns ticks into samples. SmfImage::Load
 * validates the header and reads each track through once with SmfTrackReader, so the spans it
 * keeps hold only events that parse. SmfTiming works in integers and carries the remainder from
 * call to call, so rounding does not add up over a long file.
 */
#include "modules/midi/SmfReader.h"

#include <cmath>
#include <cstring>

namespace tw {
namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

// Each byte gives seven bits, and a set high bit means another follows: 0x81 0x48 gives 1 x 128 +
// 72 = 200. It fails if the track ends first or the fourth byte still has its high bit set.
bool SmfTrackReader::ReadVarLen(uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (m_pos >= m_end) return false;
    const uint8_t b = m_bytes[m_pos++];
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Expects the delta time to have been read already. On failure error points to a string literal,
// which needs no freeing.
bool SmfTrackReader::ReadEvent(SmfEvent& e, const char*& error) {
  if (m_pos >= m_end) {
    error = "an event is missing after its delta time";
    return false;
  }
  uint8_t status = m_bytes[m_pos];
  if (status < 0x80) {
    if (!m_running) {
      error = "a data byte without a status byte";
      return false;
    }
    // Running status: this byte is already data, so m_pos stays on it. After 0x90 60 100, a delta
    // time and then 62 100 make a second note on.
    status = m_running;
  } else {
    ++m_pos;
  }
  if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
    // System-exclusive and meta events cancel running status, so a data byte right after one is
    // refused.
    m_running = 0;
    e.kind = status == 0xFF ? SmfEvent::kMeta : SmfEvent::kSysex;
    e.status = status;
    if (status == 0xFF) {
      if (m_pos >= m_end) {
        error = "a meta event without its type";
        return false;
      }
      e.metaType = m_bytes[m_pos++];
    }
    uint32_t length = 0;
    if (!ReadVarLen(length)) {
      error = "a bad length of a system-exclusive or meta event";
      return false;
    }
    if (length > m_end - m_pos) {
      error = "a system-exclusive or meta event runs past the end of its track";
      return false;
    }
    // The payload is not copied. The event holds an offset and a length, usable only with the same
    // file bytes.
    e.dataStart = m_pos;
    e.dataLength = length;
    m_pos += length;
    return true;
  }
  if (status >= 0xF0) {
    error = "a system message inside a track";
    return false;
  }
  m_running = status;
  e.kind = SmfEvent::kChannel;
  e.status = status;
  const int kind = status & 0xF0;
  // Program change and channel pressure have one data byte, other channel messages two.
  const int count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
  if (static_cast<size_t>(count) > m_end - m_pos) {
    error = "a channel message runs past the end of its track";
    return false;
  }
  e.data1 = m_bytes[m_pos] & 0x7F;
  e.data2 = count == 2 ? (m_bytes[m_pos + 1] & 0x7F) : 0;
  m_pos += static_cast<size_t>(count);
  return true;
}

void SmfImage::Clear() {
  m_bytes.clear();
  m_tracks.clear();
  m_header_tracks = 0;
  m_ppq = 0;
  m_tc_num = 0;
  m_tc_den = 1;
  m_bad_tempos = 0;
  m_missing_tracks = 0;
  m_unknown_chunks = 0;
}

// Gives microseconds per quarter note: bytes 07 A1 20 are 500000, or 120 bpm. A result of 0 means
// no usable tempo, whether the event is another kind, has a wrong length or stores 0.
uint32_t SmfImage::TempoOf(const uint8_t* bytes, const SmfEvent& e) {
  if (e.kind != SmfEvent::kMeta || e.metaType != 0x51 || e.dataLength != 3) return 0;
  const uint8_t* p = bytes + e.dataStart;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Ticks between MIDI clocks, 24 to a quarter note: division 480 gives 20. With time code at 25
// frames of 40 ticks, 1000 / 48 also gives 20. The result is at least 1, even for divisions below
// 24.
uint32_t SmfImage::ClockInterval() const {
  uint32_t interval;
  if (m_ppq > 0)
    interval = static_cast<uint32_t>(m_ppq) / 24u;
  else  // a quarter note at 120 bpm lasts half a second
    interval = static_cast<uint32_t>(m_tc_den ? (uint64_t(m_tc_num) / (uint64_t(m_tc_den) * 48u)) : 0);
  return interval < 1 ? 1 : interval;
}

bool SmfImage::CheckTrack(const SmfTrackSpan& span, std::string& error) {
  SmfTrackReader r(m_bytes.data(), span);
  while (!r.AtEnd()) {
    uint32_t delta = 0;
    if (!r.ReadVarLen(delta)) {
      error = "a bad delta time";
      return false;
    }
    SmfEvent e;
    const char* why = nullptr;
    if (!r.ReadEvent(e, why)) {
      error = why;
      return false;
    }
    // An unusable tempo is only counted; the track still passes.
    if (e.kind == SmfEvent::kMeta && e.metaType == 0x51 && TempoOf(m_bytes.data(), e) == 0) ++m_bad_tempos;
  }
  return true;
}

bool SmfImage::Load(std::vector<uint8_t> bytes, std::string& error) {
  Clear();
  // Each refusal clears the image, so a failed Load leaves nothing half read.
  const auto refuse = [&](const std::string& why) {
    Clear();
    error = why;
    return false;
  };
  if (bytes.size() < 14) return refuse("the file is shorter than a MIDI file header");
  if (std::memcmp(bytes.data(), "MThd", 4) != 0) return refuse("This is NOT a Standard MIDI File");
  const uint32_t headerLength = Be32(bytes.data() + 4);
  if (headerLength < 6) return refuse("the MIDI file header is too short");
  // At least 14 bytes are present here, so the subtraction cannot wrap.
  if (headerLength > bytes.size() - 8) return refuse("the MIDI file header runs past the end of the file");
  m_header_tracks = Be16(bytes.data() + 10);
  const uint16_t division = Be16(bytes.data() + 12);
  if (division & 0x8000) {
    // The high byte is the negative frame rate in two's complement: 0xE7 is -25, so 25 frames per
    // second.
    const int fps = -static_cast<int8_t>(division >> 8);
    const uint32_t tpf = division & 0xFF;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || tpf == 0)
      return refuse("the MIDI file's time-code division is not valid");
    if (fps == 29) {  // 29.97 frames per second
      m_tc_num = 30000u * tpf;
      m_tc_den = 1001u;
    } else {
      m_tc_num = static_cast<uint32_t>(fps) * tpf;
      m_tc_den = 1u;
    }
  } else {
    if (division == 0) return refuse("the MIDI file's division is 0");
    m_ppq = division;
  }
  m_bytes = std::move(bytes);
  size_t pos = 8 + static_cast<size_t>(headerLength);
  // pos never passes the end, because each length is checked before it is added, so the
  // subtraction cannot wrap. Only MTrk chunks count towards the two limits; others are skipped.
  while (m_bytes.size() - pos >= 8 && static_cast<int>(m_tracks.size()) < kMaxTracks &&
         static_cast<int>(m_tracks.size()) < m_header_tracks) {
    const uint32_t length = Be32(m_bytes.data() + pos + 4);
    const size_t start = pos + 8;
    if (length > m_bytes.size() - start) return refuse("a chunk runs past the end of the file");
    if (std::memcmp(m_bytes.data() + pos, "MTrk", 4) == 0) {
      SmfTrackSpan span{start, start + length};
      std::string why;
      if (!CheckTrack(span, why)) return refuse("track " + std::to_string(m_tracks.size() + 1) + ": " + why);
      m_tracks.push_back(span);
    } else {
      ++m_unknown_chunks;
    }
    pos = start + length;
  }
  m_missing_tracks = m_header_tracks - static_cast<int>(m_tracks.size());
  if (m_missing_tracks < 0) m_missing_tracks = 0;
  return true;
}

void SmfTiming::SetSampleRate(double sampleRate) {
  // The rate is held in whole millihertz. NaN, infinite or out-of-range rates fail the test below
  // and become 44100 Hz.
  const double mhz = std::round(sampleRate * 1000.0);
  m_rate_mhz = mhz >= 1.0 && mhz < 1e15 ? static_cast<unsigned __int128>(mhz) : 44100000u;
}

void SmfTiming::SetQuarterTempo(uint32_t ticksPerQuarter, uint64_t nanosPerQuarter) {
  // samples per tick = rate(mHz) / 1000 x nanos / 1e9 / ticks per quarter;
  // the denominator depends on the division only, so a tempo change keeps
  // the carried remainder in the same unit.
  m_num = nanosPerQuarter;
  // At 44100 Hz with 480 ticks per quarter and 500000000 ns, one tick is 45.9375 samples.
  m_den = static_cast<unsigned __int128>(1000000000000ull) * (ticksPerQuarter ? ticksPerQuarter : 1u);
}

// The rate is num / den ticks per second, so the fraction is inverted here: 1000 ticks per second
// at 44100 Hz makes 44.1 samples per tick.
void SmfTiming::SetTicksPerSecond(uint32_t num, uint32_t den) {
  m_num = den ? den : 1u;
  m_den = static_cast<unsigned __int128>(1000u) * (num ? num : 1u);
}

uint64_t SmfTiming::Advance(uint32_t ticks) {
  // The product needs 128 bits: at 44100 Hz and 500000000 ns per quarter, 1000 ticks already
  // exceed 64 bits.
  const unsigned __int128 x = static_cast<unsigned __int128>(ticks) * m_rate_mhz * m_num + m_carry;
  // The fraction goes into the next call. At 45.9375 samples per tick, single ticks give 45, then
  // 46, and sixteen of them add up to exactly 735.
  m_carry = x % m_den;
  return static_cast<uint64_t>(x / m_den);
}

}  // namespace tw
