// Standard MIDI File reader for plughost's renders.
//
// Reads formats 0 and 1 (tracks merged by time; at equal times, earlier
// tracks first and file order within a track), running status, SysEx (F0)
// and the tempo and time-signature meta events; other meta events and F7
// escape packets are skipped. Both kinds of division are understood (ticks
// per quarter note, and SMPTE frames x ticks per frame).
//
// Every length and count is checked against the bytes that remain; a
// malformed file throws MidiFileError with a one-line reason.
//
// sampleOf() turns a tick into the exact sample index at a given integer
// sample rate, honouring the tempo map (floor of the exact rational time).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw::plughost {

class MidiFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct MidiFileEvent {
  uint64_t tick = 0;
  int track = 0;
  // A channel message (1 to 3 bytes) or a whole SysEx message starting F0.
  std::vector<uint8_t> bytes;
  bool isSysex() const { return !bytes.empty() && bytes[0] == 0xF0; }
};

struct TempoChange {
  uint64_t tick = 0;
  uint32_t microsPerQuarter = 500000;
};

struct TimeSignature {
  uint64_t tick = 0;
  int numerator = 4;
  int denominator = 4;
};

class MidiFile {
public:
  static MidiFile parse(const std::vector<uint8_t>& bytes);
  static MidiFile load(const std::string& path);  // throws MidiFileError

  int format() const { return format_; }
  int trackCount() const { return trackCount_; }
  const std::vector<MidiFileEvent>& events() const { return events_; }
  const std::vector<TempoChange>& tempos() const { return tempos_; }  // sorted, first at tick 0
  const std::vector<TimeSignature>& timeSignatures() const { return timeSignatures_; }
  uint64_t endTick() const { return endTick_; }  // the last event of any kind

  // Sample index of a tick at `sampleRate` samples per second.
  uint64_t sampleOf(uint64_t tick, uint32_t sampleRate) const;
  // Tempo in beats per minute at a tick.
  double tempoAt(uint64_t tick) const;
  const TimeSignature& timeSignatureAt(uint64_t tick) const;

private:
  int format_ = 0;
  int trackCount_ = 0;
  uint16_t division_ = 480;
  std::vector<MidiFileEvent> events_;
  std::vector<TempoChange> tempos_;
  // Time at each tempo change in microseconds x division, so sampleOf()
  // finds a tick's time in one search rather than a walk of the whole map.
  std::vector<uint64_t> tempoTimes_;
  std::vector<TimeSignature> timeSignatures_;
  uint64_t endTick_ = 0;
};

}  // namespace tw::plughost
