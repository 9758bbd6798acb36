/*
 * Turns the bytes of a Standard MIDI File into one time-ordered event list with a tempo map and a
 * time-signature map, then answers queries about a tick. load hands a file's bytes to parse, which
 * walks the header and chunks with a bounds-checked cursor, gives each track a cursor of its own,
 * and finally sorts and completes the lists. The queries rely on that last stage: both maps are in
 * tick order and start at tick 0. Malformed input throws, so a half-read MidiFile is never
 * returned.
 */
#include "tools/plughost/MidiFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tw::plughost {

namespace {

// A cursor over a byte range that throws on every read past the end.
class Cursor {
public:
  // Borrows the bytes, so they must outlive the cursor and the pointers take() returns.
  Cursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t left() const { return n_ - pos_; }
  bool done() const { return pos_ >= n_; }
  uint8_t byte() {
    need(1);
    return p_[pos_++];
  }
  uint8_t peek() {
    need(1);
    return p_[pos_];
  }
  uint32_t be32() {
    need(4);
    uint32_t v = (uint32_t(p_[pos_]) << 24) | (uint32_t(p_[pos_ + 1]) << 16) | (uint32_t(p_[pos_ + 2]) << 8) |
                 uint32_t(p_[pos_ + 3]);
    pos_ += 4;
    return v;
  }
  uint16_t be16() {
    need(2);
    uint16_t v = uint16_t((p_[pos_] << 8) | p_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  // Seven bits per byte, high bit set on all but the last: 81 48 gives (1 << 7) | 0x48 = 200. Four
  // bytes hold at most 2^28 - 1, so v cannot overflow.
  uint32_t varLen() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = byte();
      v = (v << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return v;
    }
    throw MidiFileError("malformed MIDI file: variable-length number longer than 4 bytes");
  }
  const uint8_t* take(size_t n) {
    need(n);
    const uint8_t* r = p_ + pos_;
    pos_ += n;
    return r;
  }
  void need(size_t n) const {
    // Compared with what is left rather than by adding to pos_, so a huge n cannot wrap around.
    // pos_ never passes n_, which keeps left() from underflowing.
    if (n > left()) throw MidiFileError("malformed MIDI file: truncated");
  }

private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

// Expects a channel status, 0x80 to 0xEF; the low four bits are the channel, so C5 takes one data
// byte and 93 takes two.
int dataBytesOf(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    default: return 2;
  }
}

// Tracks longer than this many ticks are treated as malformed; it keeps all
// later time arithmetic far from overflow.
constexpr uint64_t kMaxTick = uint64_t(1) << 40;

}  // namespace

MidiFile MidiFile::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MidiFileError("cannot open MIDI file " + path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    return parse(bytes);
  } catch (const MidiFileError& e) {
    // Adds the path, which parse does not know.
    throw MidiFileError(path + ": " + e.what());
  }
}

MidiFile MidiFile::parse(const std::vector<uint8_t>& bytes) {
  MidiFile f;
  Cursor c(bytes.data(), bytes.size());
  // The size test comes first, so the four bytes compared exist even for an empty file; 14 is the
  // 8-byte chunk head plus the 6 bytes of fields.
  if (bytes.size() < 14 || std::string(reinterpret_cast<const char*>(bytes.data()), 4) != "MThd")
    throw MidiFileError("not a Standard MIDI File (no MThd header)");
  c.take(4);
  uint32_t headerLength = c.be32();
  if (headerLength < 6) throw MidiFileError("malformed MIDI file: header too short");
  c.need(headerLength);
  f.format_ = c.be16();
  int declaredTracks = c.be16();
  f.division_ = c.be16();
  // Skips whatever a longer header holds after the three known fields.
  c.take(headerLength - 6);
  if (f.format_ > 1) throw MidiFileError("MIDI file format " + std::to_string(f.format_) + " is not supported");
  if (f.division_ == 0) throw MidiFileError("malformed MIDI file: division 0");
  if ((f.division_ & 0x8000) != 0) {
    // The high byte is the negated frame rate: division E728 has E7 = -25, so 25 frames of 0x28 =
    // 40 ticks.
    int fps = -static_cast<int8_t>(f.division_ >> 8);
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || (f.division_ & 0xFF) == 0)
      throw MidiFileError("malformed MIDI file: bad SMPTE division");
  }
  if (declaredTracks == 0) throw MidiFileError("malformed MIDI file: no tracks");

  int track = 0;
  // Only MTrk chunks count towards the declared number. Each pass consumes at least 8 bytes, so
  // the loop ends, and bytes after the last declared track are not looked at.
  while (track < declaredTracks) {
    if (c.left() < 8)
      throw MidiFileError("malformed MIDI file: " + std::to_string(declaredTracks) + " tracks declared, " +
                          std::to_string(track) + " found");
    std::string id(reinterpret_cast<const char*>(c.take(4)), 4);
    uint32_t length = c.be32();
    const uint8_t* body = c.take(length);
    if (id != "MTrk") continue;  // unknown chunks are skipped
    // Limits events to this chunk: one that runs past its end throws instead of reading into the
    // next.
    Cursor t(body, length);
    uint64_t tick = 0;
    uint8_t running = 0;
    while (!t.done()) {
      tick += t.varLen();
      if (tick > kMaxTick) throw MidiFileError("malformed MIDI file: track too long");
      // Only peeked at, because under running status this byte is already the event's first data
      // byte.
      uint8_t first = t.peek();
      if (first == 0xFF) {
        t.byte();
        uint8_t type = t.byte();
        uint32_t n = t.varLen();
        const uint8_t* d = t.take(n);
        // Meta events keep running status: files in the wild rely on it.
        if (type == 0x2F) {
          // The break skips the update at the bottom of the loop, so the end marker's tick is
          // counted here. Bytes after it in the chunk are ignored; c is already past them.
          f.endTick_ = std::max(f.endTick_, tick);
          break;
        }
        if (type == 0x51) {
          if (n != 3) throw MidiFileError("malformed MIDI file: tempo event of " + std::to_string(n) + " bytes");
          // Big-endian microseconds per quarter note: 07 A1 20 is 500000.
          uint32_t us = (uint32_t(d[0]) << 16) | (uint32_t(d[1]) << 8) | d[2];
          if (us == 0) throw MidiFileError("malformed MIDI file: tempo 0");
          f.tempos_.push_back({tick, us});
        } else if (type == 0x58) {
          if (n < 2) throw MidiFileError("malformed MIDI file: short time signature");
          if (d[1] > 6) throw MidiFileError("malformed MIDI file: bad time signature");
          // The denominator is stored as a power of two, so 3 means 8 and the limit of 6 means 64.
          // A numerator of 0 is read as 4.
          f.timeSignatures_.push_back({tick, d[0] == 0 ? 4 : int(d[0]), 1 << d[1]});
        }
      } else if (first == 0xF0 || first == 0xF7) {
        t.byte();
        uint32_t n = t.varLen();
        const uint8_t* d = t.take(n);
        // A data byte straight after this event is therefore rejected, not taken as running
        // status.
        running = 0;
        if (first == 0xF0) {
          MidiFileEvent e;
          e.tick = tick;
          e.track = track;
          e.bytes.reserve(n + 1);
          // The length counts only the bytes after F0, so the status is put back in front.
          e.bytes.push_back(0xF0);
          e.bytes.insert(e.bytes.end(), d, d + n);
          f.events_.push_back(std::move(e));
        }
        // F7 escape packets (split SysEx, raw bytes) are not passed on.
      } else {
        uint8_t status;
        if (first & 0x80) {
          status = t.byte();
          if (status >= 0xF0) throw MidiFileError("malformed MIDI file: system message in a track");
          running = status;
        } else {
          // 0 can stand for "none" because a real status has its high bit set.
          if (running == 0) throw MidiFileError("malformed MIDI file: data byte without status");
          status = running;
        }
        MidiFileEvent e;
        e.tick = tick;
        e.track = track;
        e.bytes.push_back(status);
        for (int i = 0; i < dataBytesOf(status); ++i) {
          uint8_t b = t.byte();
          if (b & 0x80) throw MidiFileError("malformed MIDI file: status byte where data was expected");
          e.bytes.push_back(b);
        }
        f.events_.push_back(std::move(e));
      }
      f.endTick_ = std::max(f.endTick_, tick);
    }
    ++track;
  }
  f.trackCount_ = track;

  // Stability keeps file order within a track, so a note-off written before a note-on at the same
  // tick stays first.
  std::stable_sort(f.events_.begin(), f.events_.end(), [](const MidiFileEvent& a, const MidiFileEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
  });
  std::stable_sort(f.tempos_.begin(), f.tempos_.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  // Until a file sets a tempo, 500000 microseconds per quarter (120 beats per minute) applies.
  // Inserting at the front after the sort keeps the order.
  if (f.tempos_.empty() || f.tempos_[0].tick != 0) f.tempos_.insert(f.tempos_.begin(), TempoChange{0, 500000});
  // Ticks are at most 2^40 and tempos below 2^24, so the sums fit 64 bits.
  f.tempoTimes_.resize(f.tempos_.size());
  // With 500000 up to a change at tick 960, that change's time is 960 * 500000 = 480000000;
  // divided by a division of 480 that is one second.
  for (size_t i = 1; i < f.tempos_.size(); ++i)
    f.tempoTimes_[i] =
        f.tempoTimes_[i - 1] + (f.tempos_[i].tick - f.tempos_[i - 1].tick) * f.tempos_[i - 1].microsPerQuarter;
  std::stable_sort(f.timeSignatures_.begin(), f.timeSignatures_.end(),
                   [](const TimeSignature& a, const TimeSignature& b) { return a.tick < b.tick; });
  if (f.timeSignatures_.empty() || f.timeSignatures_[0].tick != 0)
    f.timeSignatures_.insert(f.timeSignatures_.begin(), TimeSignature{0, 4, 4});
  return f;
}

uint64_t MidiFile::sampleOf(uint64_t tick, uint32_t sampleRate) const {
  using u128 = unsigned __int128;
  if ((division_ & 0x8000) != 0) {
    int fps = -static_cast<int8_t>(division_ >> 8);
    uint64_t ticksPerSecond = uint64_t(fps) * (division_ & 0xFF);
    // SMPTE ticks have a fixed length, so the tempo map plays no part: at 1000 ticks per second,
    // tick 500 at 48000 Hz is sample 24000.
    return uint64_t(u128(tick) * sampleRate / ticksPerSecond);
  }
  // Time in microseconds x division: the time of the last tempo change
  // before the tick, plus the ticks since then at that tempo.
  auto after = std::lower_bound(tempos_.begin(), tempos_.end(), tick,
                                [](const TempoChange& t, uint64_t k) { return t.tick < k; });
  // Only tick 0 gets here, since the first tempo is at tick 0.
  if (after == tempos_.begin()) return 0;
  const size_t i = size_t(after - tempos_.begin()) - 1;
  const u128 scaled = u128(tempoTimes_[i]) + u128(tick - tempos_[i].tick) * tempos_[i].microsPerQuarter;
  // Dividing once, at the end, means rounding down once. With division 480 and 250000 from tick
  // 960, tick 1440 scales to 480000000 + 480 * 250000 = 600000000, or 1.25 s: sample 60000 at
  // 48000 Hz. The product can exceed 64 bits, hence u128.
  return uint64_t(scaled * sampleRate / (u128(division_) * 1000000u));
}

// A change exactly at the tick already counts, and the later of two at one tick wins. SMPTE files
// report a fixed 120.
double MidiFile::tempoAt(uint64_t tick) const {
  if ((division_ & 0x8000) != 0) return 120.0;
  uint32_t us = tempos_.front().microsPerQuarter;
  for (const TempoChange& t : tempos_) {
    if (t.tick > tick) break;
    us = t.microsPerQuarter;
  }
  return 60000000.0 / us;
}

// The reference points into this MidiFile and is valid only while its list lives unchanged.
const TimeSignature& MidiFile::timeSignatureAt(uint64_t tick) const {
  const TimeSignature* r = &timeSignatures_.front();
  for (const TimeSignature& s : timeSignatures_) {
    if (s.tick > tick) break;
    r = &s;
  }
  return *r;
}

}  // namespace tw::plughost
