// ug_step_sequencer: the DSP side of "Step Sequencer" and "Drum Sequencer".
//
// The module plays its document's patterns as MIDI on "MIDI Out", one bar
// at a time, on a clock of 24 ticks per quarter note (6 ticks a step). The
// clock is its own (Internal: a timed callback per tick, each tick's
// length taken from the tempo, with the fraction of a sample carried to
// the next tick so the average stays exact) or the MIDI clock arriving on
// "MIDI In" (MIDI In: nothing plays before MIDI Start or Continue; Stop
// holds the bar where it is). Every tick sends MIDI clock (0xF8) on.
//
// At each bar start the module reads the document's current snapshot
// (PatternExchange): the mode, the current pattern or the next song entry,
// and, when the pattern changed or the document flagged a reload, fills
// the other of its two bar buffers (PatternData::FillBar, fixed arrays).
// Two cursors read the bars, so a note-off that lies past a bar's end
// still fires while the next bar plays.
//
// Notes are transposed by the last note-on received on "MIDI In" (note -
// 60), clamped to 0..127 (kept through a rebuilt engine); each note's
// transposition is remembered at its note-on so its note-off ends the same
// note even after the transposition changed. A note-off for a note that
// is not sounding (its note-on was already ended by MIDI Stop or by a
// note-off of an earlier bar) is dropped.
//
// Threads: everything runs on the audio thread, except SetTempo and
// SetReload (GUI thread, one atomic word each) and the beat indicator and
// song position getters (any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/modules/ug_control.h"
#include "modules/sequencer/PatternExchange.h"
#include "modules/sequencer/SequencerPatterns.h"

class ug_step_sequencer : public ug_control {
public:
  static constexpr int32_t kTicksPerBeatCycle = 48;  // the beat indicator's period
  static constexpr int32_t kBeatLitTicks = 12;
  static constexpr int32_t kNotSounding = 9999;
  enum : int16_t { kClockInternal = 0, kClockMidi = 1 };

  ug_step_sequencer();
  ug_base* Create() override { return new ug_step_sequencer; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void HandleEvent(ug_event* e) override;
  void OnPlugStateChange(uint32_t /*time*/, connector* /*c*/, state_type /*s*/) override {}

  // GUI thread: tempo in bpm (at most 300, at least 1) to tick length.
  void SetTempo(float bpm);
  // GUI thread: the next bar start fills its bar afresh.
  void SetReload() { m_reload.store(true); }
  // Any thread: the beat indicator (100 lit, 0 dark) and the index of the
  // song entry playing.
  int32_t GetBeatIndicator() const { return m_beat.load(std::memory_order_relaxed); }
  int32_t GetSongPosition() const { return m_song_position.load(std::memory_order_relaxed); }

  // Build thread, before Open: the exchange to read (the document's by
  // default).
  void SetPatternExchange(tw::PatternExchange* x) { m_exchange = x; }
  float GetTickLength() const { return m_tick_length.load(std::memory_order_relaxed); }

private:
  struct BarCursor {
    const tw::MidiBar* bar = nullptr;
    int32_t next = 0;   // index of the next event
    int32_t count = 0;  // ticks since the last event fired
    bool IsIdle() const { return !bar || next >= bar->count; }
    void Start(const tw::MidiBar* b) {
      bar = b;
      next = 0;
      count = 0;
    }
  };

  void StartBar();
  void Tick();
  void PollCursor(BarCursor& c);
  void SendBarMessage(int32_t message);
  void SendSystem(int32_t message);
  void OnMidiMessage(int32_t message);
  void AllNotesOff();
  int32_t ChannelNibble() const { return m_midi_in.channel < 0 ? 0 : (m_midi_in.channel & 0x0F); }

  int16_t m_clock_sync = kClockInternal;
  std::atomic<int32_t> m_song_position{-1};
  std::atomic<int32_t> m_beat{0};
  int32_t m_tick_counter = 0;
  bool m_song_ended = false;
  tw::MidiBar* m_current_bar = nullptr;
  tw::MidiBar m_bars[2];
  BarCursor m_cursors[2];
  BarCursor* m_active_cursor = nullptr;
  std::atomic<bool> m_reload{false};
  std::atomic<float> m_tick_length{0.0f};
  std::atomic<bool> m_tempo_set{false};  // SetTempo was called (GUI thread)
  float m_carry = 0.0f;
  // What MIDI In gave the module: the transposition (the last note-on's
  // note - 60) and, on the MIDI clock, whether Start or Continue came after
  // the last Stop. Kept by the document object through a rebuilt engine,
  // which goes on transposed and, on the MIDI clock, running (from the
  // bar start, as a rebuilt engine's internal clock does).
  struct FromMidi {
    int32_t transposition = 0;
    bool running = false;
  };
  FromMidi m_own_midi;
  FromMidi* m_from_midi = &m_own_midi;
  int32_t m_note_memory[128];
  tw::PatternExchange* m_exchange = nullptr;
  bool m_told_no_patterns = false;
  midi_output m_midi_out;
  midi_input m_midi_in;
};
