// Ogg files for the reading tests, made from a short file libsndfile
// writes: the same sound with a comment header of any size (one long
// comment, many empty ones), with gaps of zeros between its pages, and a
// first page followed by junk that looks to libogg like the start of a
// page at every few bytes.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace tw::plughost::test {

using OggBytes = std::vector<uint8_t>;

// The page checksum: CRC-32 of polynomial 0x04C11DB7, unreflected, from 0,
// over the page with its checksum field zero.
inline uint32_t OggCrc(const uint8_t* p, size_t n) {
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
  return crc;
}

inline void OggPut32(OggBytes& b, uint32_t v) {
  for (int s = 0; s < 32; s += 8) b.push_back(uint8_t(v >> s));
}

// Sets the page's sequence number and checksum.
inline void OggSeal(uint8_t* page, size_t n, uint32_t sequence) {
  for (int i = 0; i < 4; ++i) page[18 + i] = uint8_t(sequence >> (8 * i));
  std::memset(page + 22, 0, 4);
  const uint32_t crc = OggCrc(page, n);
  for (int i = 0; i < 4; ++i) page[22 + i] = uint8_t(crc >> (8 * i));
}

// The length of the page at `at`, 0 when none is there.
inline size_t OggPageLength(const OggBytes& b, size_t at) {
  if (at + 27 > b.size() || std::memcmp(b.data() + at, "OggS", 4) != 0) return 0;
  const size_t segments = b[at + 26];
  if (at + 27 + segments > b.size()) return 0;
  size_t n = 27 + segments;
  for (size_t i = 0; i < segments; ++i) n += b[at + 27 + i];
  return at + n <= b.size() ? n : 0;
}

// `frames` frames of a mono ramp as Ogg Vorbis (44.1 kHz) or Opus
// (48 kHz), written by libsndfile at `path`; empty if it cannot.
inline OggBytes SmallOgg(const std::string& path, int codec, int frames) {
  SF_INFO info{};
  info.samplerate = codec == SF_FORMAT_OPUS ? 48000 : 44100;
  info.channels = 1;
  info.format = SF_FORMAT_OGG | codec;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return {};
  std::vector<float> ramp(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) ramp[size_t(i)] = 0.5f * float(i % 100) / 100.0f;
  sf_writef_float(f, ramp.data(), frames);
  sf_close(f);
  std::ifstream in(path, std::ios::binary);
  OggBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

// A comment header of `count` comments whose bytes (each a 32-bit length
// and its text) are `entries`, for the codec of `ogg` (Vorbis or Opus).
inline OggBytes OggComments(const OggBytes& ogg, uint32_t count, const OggBytes& entries) {
  const bool opus = ogg.size() > 36 && std::memcmp(ogg.data() + 28, "OpusHead", 8) == 0;
  OggBytes p;
  const char* magic = opus ? "OpusTags" : "\x03vorbis";
  p.insert(p.end(), magic, magic + std::strlen(magic));
  const std::string vendor = "test";
  OggPut32(p, uint32_t(vendor.size()));
  p.insert(p.end(), vendor.begin(), vendor.end());
  OggPut32(p, count);
  p.insert(p.end(), entries.begin(), entries.end());
  if (!opus) p.push_back(1);  // Vorbis's framing bit
  return p;
}

// `ogg` with its comment header (its second packet) replaced by `comments`;
// empty if `ogg` is not laid out as libsndfile writes it (its header
// packets on pages of their own).
inline OggBytes OggWithComments(const OggBytes& ogg, const OggBytes& comments) {
  const size_t first = OggPageLength(ogg, 0);
  if (first == 0) return {};
  const bool opus = std::memcmp(ogg.data() + 28, "OpusHead", 8) == 0;
  // The header packets after the first page: the comments, and Vorbis's
  // setup header.
  std::vector<OggBytes> packets(1);
  size_t at = first;
  const size_t headers = opus ? 1 : 2;
  size_t done = 0;
  while (done < headers) {
    const size_t n = OggPageLength(ogg, at);
    if (n == 0) return {};
    const size_t segments = ogg[at + 26];
    size_t body = at + 27 + segments;
    for (size_t i = 0; i < segments; ++i) {
      if (done == headers) return {};
      const size_t lace = ogg[at + 27 + i];
      packets.back().insert(packets.back().end(), ogg.begin() + ptrdiff_t(body), ogg.begin() + ptrdiff_t(body + lace));
      body += lace;
      if (lace < 255) {
        ++done;
        packets.emplace_back();
      }
    }
    at += n;
  }
  packets.pop_back();
  packets[0] = comments;

  OggBytes out(ogg.begin(), ogg.begin() + ptrdiff_t(first));
  uint32_t sequence = 1;
  // The packets' lacing values and bytes, on pages of up to 255 segments.
  std::vector<std::pair<uint8_t, bool>> laces;  // value, ends a packet
  OggBytes data;
  for (const OggBytes& p : packets) {
    for (size_t n = p.size(); n >= 255; n -= 255) laces.emplace_back(255, false);
    laces.emplace_back(uint8_t(p.size() % 255), true);
    data.insert(data.end(), p.begin(), p.end());
  }
  size_t lace = 0, from = 0;
  bool continued = false;
  while (lace < laces.size()) {
    const size_t segments = std::min<size_t>(255, laces.size() - lace);
    const size_t start = out.size();
    out.insert(out.end(), ogg.begin(), ogg.begin() + 27);  // version, serial and the rest
    out[start + 5] = continued ? 1 : 0;
    bool ends = false;
    size_t bytes = 0;
    out[start + 26] = uint8_t(segments);
    for (size_t i = 0; i < segments; ++i) {
      out.push_back(laces[lace + i].first);
      bytes += laces[lace + i].first;
      ends = ends || laces[lace + i].second;
    }
    // Granule position 0 on a page where a header packet ends, -1 (none)
    // on one that only carries on a packet.
    for (int i = 0; i < 8; ++i) out[start + 6 + size_t(i)] = ends ? 0 : 0xFF;
    out.insert(out.end(), data.begin() + ptrdiff_t(from), data.begin() + ptrdiff_t(from + bytes));
    continued = !laces[lace + segments - 1].second;
    lace += segments;
    from += bytes;
    OggSeal(out.data() + start, out.size() - start, sequence++);
  }
  // The sound's pages, numbered on.
  while (at < ogg.size()) {
    const size_t n = OggPageLength(ogg, at);
    if (n == 0) return {};
    const size_t start = out.size();
    out.insert(out.end(), ogg.begin() + ptrdiff_t(at), ogg.begin() + ptrdiff_t(at + n));
    OggSeal(out.data() + start, n, sequence++);
    at += n;
  }
  return out;
}

// One comment "COMMENT=" and then `length` letters.
inline OggBytes OggLongComment(const OggBytes& ogg, size_t length) {
  OggBytes entry;
  const std::string key = "COMMENT=";
  OggPut32(entry, uint32_t(key.size() + length));
  entry.insert(entry.end(), key.begin(), key.end());
  entry.resize(entry.size() + length, 'a');
  return OggWithComments(ogg, OggComments(ogg, 1, entry));
}

// `count` empty comments.
inline OggBytes OggEmptyComments(const OggBytes& ogg, uint32_t count) {
  return OggWithComments(ogg, OggComments(ogg, count, OggBytes(size_t(count) * 4, 0)));
}

// Writes `ogg` at `path` with gaps of zeros, left sparse on disk, before
// some of its sound pages (those whose granule position is past 0, the
// first of them 0): `gaps` pairs a sound page with the bytes before it.
// libogg steps over bytes between pages, so the file stays legal. False
// if `ogg` is not a run of whole pages or the file cannot be written.
inline bool WriteOggWithGaps(const std::string& path, const OggBytes& ogg,
                             const std::vector<std::pair<int, uint64_t>>& gaps) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  int sound = 0;
  for (size_t at = 0; at < ogg.size();) {
    const size_t n = OggPageLength(ogg, at);
    if (n == 0) return false;
    uint64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | ogg[at + 6 + size_t(i)];
    if (granule != 0 && granule != ~uint64_t(0)) {
      for (const auto& [page, bytes] : gaps)
        if (page == sound) out.seekp(std::streamoff(bytes), std::ios::cur);
      ++sound;
    }
    out.write(reinterpret_cast<const char*>(ogg.data() + at), std::streamsize(n));
    at += n;
  }
  return out.good();
}

// The first page of `ogg`, then `junk` bytes of "OggS" FF FF FF over and
// over: each looks to libogg like a page's start, which it takes in and
// checks before it steps on.
inline OggBytes OggJunkAfterFirstPage(const OggBytes& ogg, size_t junk) {
  const size_t first = OggPageLength(ogg, 0);
  if (first == 0) return {};
  OggBytes out(ogg.begin(), ogg.begin() + ptrdiff_t(first));
  static const uint8_t kCapture[7] = {'O', 'g', 'g', 'S', 0xFF, 0xFF, 0xFF};
  for (size_t i = 0; i < junk; ++i) out.push_back(kCapture[i % 7]);
  return out;
}

}  // namespace tw::plughost::test
