// SmfReader: the Standard MIDI File reader behind "MIDI Player".
//
// SmfImage owns the file's bytes and checks them whole when it is loaded,
// off the audio thread: the header (at least 14 bytes, "MThd" with a
// length of at least 6), every chunk length against the end of the file,
// and every event of every track (delta times, data bytes, system-exclusive
// and meta lengths) against the end of its track. A file that fails any
// check is refused with a one-line reason and nothing of it is played, so
// the player never meets a malformed event while it plays. Up to 50 "MTrk"
// chunks are taken, in file order; chunks of other kinds are skipped.
//
// Divisions: a positive division counts ticks per quarter note (0 is
// refused); a negative one is a time code (frames per second in the high
// byte as a negative number, 24/25/29/30, 29 meaning 30000/1001, ticks per
// frame in the low byte), where a tick has a fixed length whatever the
// tempo. Set Tempo events whose value is 0 or whose length is not 3 are
// counted and ignored.
//
// SmfTrackReader walks one track of a checked image event by event. Every
// read stays inside the track (it stops at the track's end), so even an
// unchecked image cannot make it read outside the bytes.
//
// SmfTiming turns ticks into samples exactly: a tick lasts a rational
// number of samples (sample rate x tempo / division), and the remainder of
// every step is carried in integers, so the sample of tick t is the floor
// of its exact time however long the file plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tw {

struct SmfTrackSpan {
  size_t start = 0;  // first byte after the chunk header
  size_t end = 0;    // one past the last byte
};

// One event as read from a track.
struct SmfEvent {
  enum Kind { kChannel, kSysex, kMeta };
  Kind kind = kChannel;
  uint8_t status = 0;  // channel status (running status resolved), or F0/F7/FF
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t metaType = 0;
  size_t dataStart = 0;  // sysex and meta payload within the image
  uint32_t dataLength = 0;
};

class SmfTrackReader {
public:
  SmfTrackReader() = default;
  SmfTrackReader(const uint8_t* bytes, SmfTrackSpan span) : m_bytes(bytes), m_pos(span.start), m_end(span.end) {}

  bool AtEnd() const { return m_pos >= m_end; }
  // A variable-length quantity of at most 4 bytes; false when it runs past
  // the track's end or is longer.
  bool ReadVarLen(uint32_t& value);
  // The next event (after its delta time); false for a malformed event (the
  // reason in error). Running status is kept across calls; system-exclusive
  // and meta events clear it.
  bool ReadEvent(SmfEvent& e, const char*& error);
  size_t Position() const { return m_pos; }

private:
  const uint8_t* m_bytes = nullptr;
  size_t m_pos = 0;
  size_t m_end = 0;
  uint8_t m_running = 0;
};

class SmfImage {
public:
  static constexpr int kMaxTracks = 50;

  // Takes the bytes and checks them; false with a reason when the file is
  // refused (the image is then empty). Not for the audio thread.
  bool Load(std::vector<uint8_t> bytes, std::string& error);
  void Clear();

  bool Empty() const { return m_tracks.empty() && m_bytes.empty(); }
  const uint8_t* Bytes() const { return m_bytes.data(); }
  size_t Size() const { return m_bytes.size(); }
  const std::vector<SmfTrackSpan>& Tracks() const { return m_tracks; }
  int HeaderTrackCount() const { return m_header_tracks; }

  // Ticks per quarter note (0 for a time-code division).
  int TicksPerQuarter() const { return m_ppq; }
  bool IsTimeCode() const { return m_ppq == 0; }
  // Time code: ticks per second as the fraction num / den.
  uint32_t TimeCodeTicksNum() const { return m_tc_num; }
  uint32_t TimeCodeTicksDen() const { return m_tc_den; }
  // Ticks per MIDI clock (24 per quarter note), at least 1. For a time code
  // the quarter note is taken at 120 beats per minute.
  uint32_t ClockInterval() const;

  // Set Tempo events ignored because their value was 0 or their length not 3.
  int BadTempoEvents() const { return m_bad_tempos; }
  // Tracks beyond the first 50, or fewer "MTrk" chunks than the header said.
  int MissingTracks() const { return m_missing_tracks; }
  // Chunks of other kinds than "MTrk" that were skipped.
  int UnknownChunks() const { return m_unknown_chunks; }

  // The microseconds of a Set Tempo event, or 0 when it is to be ignored.
  static uint32_t TempoOf(const uint8_t* bytes, const SmfEvent& e);

private:
  bool CheckTrack(const SmfTrackSpan& span, std::string& error);

  std::vector<uint8_t> m_bytes;
  std::vector<SmfTrackSpan> m_tracks;
  int m_header_tracks = 0;
  int m_ppq = 0;
  uint32_t m_tc_num = 0, m_tc_den = 1;
  int m_bad_tempos = 0;
  int m_missing_tracks = 0;
  int m_unknown_chunks = 0;
};

// Exact tick-to-sample stepping. The length of one tick in samples is
// rateMilliHz x num / den with num and den fixed by the division and the
// tempo; Advance carries the remainder.
class SmfTiming {
public:
  // sampleRate in Hz (kept to a thousandth of a hertz).
  void SetSampleRate(double sampleRate);
  // Ticks per quarter note at the given tempo in nanoseconds per quarter.
  void SetQuarterTempo(uint32_t ticksPerQuarter, uint64_t nanosPerQuarter);
  // A fixed tick length of den / num seconds (time-code divisions).
  void SetTicksPerSecond(uint32_t num, uint32_t den);
  // Whole samples for the next `ticks` ticks; the fraction is carried.
  uint64_t Advance(uint32_t ticks);
  void ResetCarry() { m_carry = 0; }

private:
  unsigned __int128 m_rate_mhz = 44100000;
  unsigned __int128 m_num = 1;
  unsigned __int128 m_den = 1;
  unsigned __int128 m_carry = 0;
};

}  // namespace tw
