// ug_midi_player: "MIDI Player", which plays a Standard MIDI File on its
// "MIDI Out" plug; ug_midi_out: "MIDI Out", a sink that drops every message.
//
// The file is read and checked whole at Open (SmfImage); a missing or
// malformed file is reported and the player stays silent. While the engine
// runs, the player wakes only at the ticks where something happens: Step
// runs as a timed callback at the sample of the current tick, sends the
// MIDI clock (every division / 24 ticks, at least every tick) and every
// track's events due at that tick (tracks in file order), then schedules
// itself at the next clock or event tick. Tick lengths come from the file's
// Set Tempo events, from the "Tempo" input (10 V = 100 bpm) when it changes
// while playing, or are fixed by a time-code division; SmfTiming carries
// the fraction of a sample exactly, so every event leaves at the floor of
// its exact time. MIDI Start goes out after the events of tick 0; at the
// end the player loops ("Loop Mode") or sends Stop and asks the engine to
// stop half a second later, while the clock keeps running.
//
// Real-time: Open (file reading) runs where the graph is built; Step and
// everything it calls run on the audio thread without allocation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_base.h"
#include "modules/midi/SmfReader.h"

class ug_midi_player : public ug_base {
public:
  ug_midi_player();
  ug_base* Create() override { return new ug_midi_player; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  // Tests: the checked image, and loading from bytes instead of a file.
  const tw::SmfImage& Image() const { return m_image; }
  bool LoadBytes(std::vector<uint8_t> bytes);

private:
  struct Track {
    tw::SmfTrackReader reader;
    uint64_t nextTick = 0;
    bool done = true;
  };
  static constexpr uint64_t kNoEvent = ~uint64_t(0);

  bool Load();
  void Rewind();
  void Step();
  void SetTempoNanos(uint64_t nanosPerQuarter);
  void SetTempoBpm(double bpm);
  void PlayTrackEvents(Track& t);
  void Send(int32_t message);
  void StopEngine();

  tw::SmfImage m_image;
  tw::SmfTiming m_timing;
  std::array<Track, tw::SmfImage::kMaxTracks> m_tracks{};
  int m_track_count = 0;
  uint64_t m_next_event_tick = 0;
  uint64_t m_next_clock_tick = 0;
  uint64_t m_position = 0;
  uint32_t m_clock_interval = 4;
  bool m_loaded = false;
  bool m_sent = false;
  bool m_stop_sent = false;

  std::string file_name;
  float* tempo_ptr = nullptr;
  bool ignore_tempo = false;
  bool loop = false;
  midi_output midi_out;
};

class ug_midi_out : public ug_base {
public:
  ug_base* Create() override { return new ug_midi_out; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;

  midi_input midi_in;
};
