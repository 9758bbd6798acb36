/*
 * Collects MIDI events per track and encodes them as a Standard MIDI File. The MidiTrack methods
 * check or pack their arguments into complete messages and pass them to Add, which stores them
 * with absolute ticks in the order of the calls. MidiFile::Encode later sorts each track by tick,
 * turns the ticks into deltas and closes the track with an end marker. Out-of-range values that
 * are checked throw std::invalid_argument, while Raw bytes go through unchecked so tests can write
 * odd events.
 */
#include "tests/kit/MidiFileWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace tw::kit {

namespace {

uint8_t Status(int kind, int channel) {
  // A larger channel would spill into the message kind: 0x80 | 16 is 0x90, a note-on instead of a
  // note-off.
  if (channel < 0 || channel > 15) throw std::invalid_argument("MIDI channel out of range");
  return static_cast<uint8_t>(kind | channel);
}

uint8_t Data7(int v) {
  if (v < 0 || v > 127) throw std::invalid_argument("MIDI data byte out of range");
  return static_cast<uint8_t>(v);
}

void Put32be(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

void Append(std::vector<uint8_t>& v, const std::vector<uint8_t>& more) { v.insert(v.end(), more.begin(), more.end()); }

}  // namespace

// Splits the value into 7-bit groups, highest first, with the top bit set on every byte but the
// last. 200 gives 0x81, 0x48, and 0 still gives one byte.
std::vector<uint8_t> VarLen(uint32_t value) {
  std::vector<uint8_t> out{static_cast<uint8_t>(value & 0x7F)};
  while (value >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
  return out;
}

MidiTrack& MidiTrack::Add(uint32_t tick, std::vector<uint8_t> bytes) {
  // Calls need not be in tick order, since Encode sorts a copy. The end tick follows the latest
  // event, which Encode relies on for its last delta.
  events_.push_back({tick, std::move(bytes), events_.size()});
  endTick_ = std::max(endTick_, tick);
  return *this;
}

MidiTrack& MidiTrack::NoteOn(uint32_t tick, int ch, int note, int vel) {
  return Add(tick, {Status(0x90, ch), Data7(note), Data7(vel)});
}
MidiTrack& MidiTrack::NoteOff(uint32_t tick, int ch, int note, int vel) {
  return Add(tick, {Status(0x80, ch), Data7(note), Data7(vel)});
}
MidiTrack& MidiTrack::ControlChange(uint32_t tick, int ch, int cc, int value) {
  return Add(tick, {Status(0xB0, ch), Data7(cc), Data7(value)});
}
MidiTrack& MidiTrack::ProgramChange(uint32_t tick, int ch, int program) {
  return Add(tick, {Status(0xC0, ch), Data7(program)});
}
MidiTrack& MidiTrack::ChannelPressure(uint32_t tick, int ch, int pressure) {
  return Add(tick, {Status(0xD0, ch), Data7(pressure)});
}
MidiTrack& MidiTrack::PitchBend(uint32_t tick, int ch, int value) {
  if (value < 0 || value > 16383) throw std::invalid_argument("pitch bend out of range");
  // The low seven bits go first: the centre, 8192, becomes 0x00, 0x40.
  return Add(tick, {Status(0xE0, ch), static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)});
}

MidiTrack& MidiTrack::Meta(uint32_t tick, uint8_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes{0xFF, type};
  Append(bytes, VarLen(static_cast<uint32_t>(data.size())));
  Append(bytes, data);
  return Add(tick, std::move(bytes));
}

MidiTrack& MidiTrack::Tempo(uint32_t tick, uint32_t us) {
  // The value is microseconds per quarter note and has only three bytes in the file.
  if (us == 0 || us > 0xFFFFFF) throw std::invalid_argument("tempo out of range");
  return Meta(tick, 0x51, {static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
}

MidiTrack& MidiTrack::TempoBpm(uint32_t tick, double bpm) {
  // 120 BPM gives 500000 microseconds. A very slow tempo such as 3 BPM gives 20000000, which Tempo
  // refuses.
  return Tempo(tick, static_cast<uint32_t>(std::lround(60000000.0 / bpm)));
}

// The denominator is given as a power of two, so 6/8 is num 6 and denPow 3. Values are cut to a
// byte without a check.
MidiTrack& MidiTrack::TimeSignature(uint32_t tick, int num, int denPow, int clocks, int n32) {
  return Meta(tick, 0x58,
              {static_cast<uint8_t>(num), static_cast<uint8_t>(denPow), static_cast<uint8_t>(clocks),
               static_cast<uint8_t>(n32)});
}

MidiTrack& MidiTrack::TrackName(uint32_t tick, const std::string& name) {
  return Meta(tick, 0x03, std::vector<uint8_t>(name.begin(), name.end()));
}

MidiTrack& MidiTrack::Sysex(uint32_t tick, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> bytes{0xF0};
  // The length counts the body without the leading 0xF0. A closing 0xF7 is written only if the
  // body holds it.
  Append(bytes, VarLen(static_cast<uint32_t>(body.size())));
  Append(bytes, body);
  return Add(tick, std::move(bytes));
}

MidiTrack& MidiTrack::Raw(uint32_t tick, const std::vector<uint8_t>& bytes) { return Add(tick, bytes); }

MidiTrack& MidiTrack::EndAt(uint32_t tick) {
  // This can only lengthen the track; a tick before the latest event has no effect.
  endTick_ = std::max(endTick_, tick);
  return *this;
}

MidiTrack& MidiFile::AddTrack() {
  tracks_.emplace_back();
  return tracks_.back();
}

std::vector<uint8_t> MidiFile::Encode() const {
  if (format_ != 0 && format_ != 1) throw std::invalid_argument("only formats 0 and 1 are written");
  if (format_ == 0 && tracks_.size() != 1) throw std::invalid_argument("format 0 holds exactly one track");

  std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(format_));
  out.push_back(static_cast<uint8_t>(tracks_.size() >> 8));
  out.push_back(static_cast<uint8_t>(tracks_.size()));
  out.push_back(static_cast<uint8_t>(division_ >> 8));
  out.push_back(static_cast<uint8_t>(division_));

  for (const MidiTrack& track : tracks_) {
    std::vector<MidiTrack::Event> events = track.Events();
    // The sort must be stable: events on one tick keep the order they were added in, so a program
    // change added before a note still precedes it.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
    std::vector<uint8_t> body;
    uint32_t now = 0;
    uint8_t running = 0;
    for (const auto& e : events) {
      // Sorting keeps this unsigned difference from wrapping below zero.
      Append(body, VarLen(e.tick - now));
      now = e.tick;
      const uint8_t status = e.bytes.empty() ? 0 : e.bytes[0];
      const bool channel = status >= 0x80 && status < 0xF0;
      // With running status on, a repeated channel status byte is left out: 0x90 60 100 followed
      // by 0x90 64 100 writes only 64 100 after the second delta.
      if (channel && runningStatus_ && status == running) {
        body.insert(body.end(), e.bytes.begin() + 1, e.bytes.end());
      } else {
        Append(body, e.bytes);
      }
      running = channel ? status : 0;  // meta and sysex cancel running status
    }
    // Covers any silence after the last event. EndTick is never before that event, so the
    // difference cannot wrap; an empty track gets its whole length here.
    Append(body, VarLen(track.EndTick() - now));
    Append(body, {0xFF, 0x2F, 0x00});

    Append(out, {'M', 'T', 'r', 'k'});
    // The chunk length comes before the events, so the body is built apart first.
    Put32be(out, static_cast<uint32_t>(body.size()));
    Append(out, body);
  }
  return out;
}

bool WriteMidiFile(const std::string& path, const MidiFile& file) {
  // Encoding comes before the file is opened, so a description that makes it throw leaves an
  // existing file as it was. A file that cannot be opened makes the write fail and the result
  // false.
  const std::vector<uint8_t> bytes = file.Encode();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace tw::kit
