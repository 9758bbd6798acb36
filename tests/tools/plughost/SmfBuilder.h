// Test-only writer of small Standard MIDI Files, byte by byte.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace tw::plughost::test {

// Builds the bytes of a MIDI file in memory for tests. Calls chained on a TrackBuilder append
// events to its data in call order, smf() wraps each track's data in a chunk after the header, and
// writeBytes() puts the result on disk. Nothing is validated or added, so a track ends with an
// end-of-track event only if end() was called.
class TrackBuilder {
public:
  // An event `delta` ticks after the previous one; the bytes as written
  // (running status is the caller's choice).
  TrackBuilder& event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    varLen(delta);
    for (uint8_t b : bytes) data.push_back(b);
    return *this;
  }
  // Only the low 24 bits are kept: 500000 becomes 07 A1 20.
  TrackBuilder& tempo(uint32_t delta, uint32_t microsPerQuarter) {
    return event(delta, {0xFF, 0x51, 0x03, uint8_t(microsPerQuarter >> 16), uint8_t(microsPerQuarter >> 8),
                         uint8_t(microsPerQuarter)});
  }
  TrackBuilder& sysex(uint32_t delta, std::initializer_list<uint8_t> afterF0) {
    varLen(delta);
    data.push_back(0xF0);
    // The length counts the closing F7 too, which the caller must pass.
    varLen(uint32_t(afterF0.size()));
    for (uint8_t b : afterF0) data.push_back(b);
    return *this;
  }
  TrackBuilder& end(uint32_t delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }

  // Groups of seven bits are collected lowest first, then emitted in reverse, with the top bit set
  // on all but the last: 480 gives 83 60.
  void varLen(uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while ((v >>= 7) != 0) buf[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n > 0) data.push_back(buf[--n]);
  }
  std::vector<uint8_t> data;
};

inline void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
inline void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

inline std::vector<uint8_t> smf(uint16_t format, uint16_t division, const std::vector<TrackBuilder>& tracks) {
  std::vector<uint8_t> b;
  for (char c : {'M', 'T', 'h', 'd'}) b.push_back(uint8_t(c));
  put32(b, 6);
  put16(b, format);
  put16(b, uint16_t(tracks.size()));
  put16(b, division);
  for (const TrackBuilder& t : tracks) {
    for (char c : {'M', 'T', 'r', 'k'}) b.push_back(uint8_t(c));
    // Taken from the bytes present, so it matches even a malformed body.
    put32(b, uint32_t(t.data.size()));
    for (uint8_t x : t.data) b.push_back(x);
  }
  return b;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace tw::plughost::test
