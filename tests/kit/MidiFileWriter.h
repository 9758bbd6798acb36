// MidiFileWriter: Standard MIDI Files for tests (the synth, the MIDI
// player modules, the plug-in host's --midi input).
//
// A file is a format (0: one track, 1: several tracks played together), a
// division in ticks per quarter note, and tracks of events placed at
// absolute ticks. Encoding sorts each track by tick (events at one tick keep
// the order they were added in), writes delta times as variable-length
// quantities, uses running status for channel messages when asked (meta and
// system-exclusive events cancel it, as the file format says), and ends each
// track with the end-of-track meta event at its last tick (or a later one
// given with EndAt).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::kit {

class MidiTrack {
public:
  // Channel messages; channel 0..15.
  MidiTrack& NoteOn(uint32_t tick, int channel, int note, int velocity);
  MidiTrack& NoteOff(uint32_t tick, int channel, int note, int velocity = 0);
  MidiTrack& ControlChange(uint32_t tick, int channel, int controller, int value);
  MidiTrack& ProgramChange(uint32_t tick, int channel, int program);
  MidiTrack& ChannelPressure(uint32_t tick, int channel, int pressure);
  // value 0..16383, 8192 = centre.
  MidiTrack& PitchBend(uint32_t tick, int channel, int value);

  // Meta events.
  MidiTrack& Tempo(uint32_t tick, uint32_t microsecondsPerQuarter);
  MidiTrack& TempoBpm(uint32_t tick, double bpm);
  MidiTrack& TimeSignature(uint32_t tick, int numerator, int denominatorPower, int clocksPerClick = 24,
                           int thirtySecondsPerQuarter = 8);
  MidiTrack& TrackName(uint32_t tick, const std::string& name);
  MidiTrack& Meta(uint32_t tick, uint8_t type, const std::vector<uint8_t>& data);

  // A system-exclusive message; body is what follows F0, normally ending
  // with F7.
  MidiTrack& Sysex(uint32_t tick, const std::vector<uint8_t>& body);

  // Any bytes as one event (for hostile files).
  MidiTrack& Raw(uint32_t tick, const std::vector<uint8_t>& bytes);

  // Places end-of-track no earlier than tick.
  MidiTrack& EndAt(uint32_t tick);

  struct Event {
    uint32_t tick;
    std::vector<uint8_t> bytes;  // status byte first
    size_t order;
  };
  const std::vector<Event>& Events() const { return events_; }
  uint32_t EndTick() const { return endTick_; }

private:
  MidiTrack& Add(uint32_t tick, std::vector<uint8_t> bytes);
  std::vector<Event> events_;
  uint32_t endTick_ = 0;
};

class MidiFile {
public:
  MidiFile(int format, uint16_t ticksPerQuarter) : format_(format), division_(ticksPerQuarter) {}

  MidiTrack& AddTrack();
  MidiTrack& Track(size_t i) { return tracks_.at(i); }
  void SetRunningStatus(bool on) { runningStatus_ = on; }

  // The file's bytes. Throws std::invalid_argument for a format other than
  // 0 and 1, or format 0 without exactly one track.
  std::vector<uint8_t> Encode() const;

private:
  int format_;
  uint16_t division_;
  bool runningStatus_ = true;
  std::vector<MidiTrack> tracks_;
};

// A variable-length quantity (7 bits per byte, most significant first).
std::vector<uint8_t> VarLen(uint32_t value);

bool WriteMidiFile(const std::string& path, const MidiFile& file);

}  // namespace tw::kit
