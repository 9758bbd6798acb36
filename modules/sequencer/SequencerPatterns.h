// The pattern data of the two pattern sequencers ("Step Sequencer" and
// "Drum Sequencer"), and how one pattern becomes one bar of MIDI.
//
// PatternData is a plain value: 32 patterns of up to 32 steps, a song of
// 100 pattern numbers, the step count of every pattern, the tempo, the
// pattern/song mode and the current pattern. A step sequencer keeps one
// note step (note, velocity, modulation, slide) per step; a drum sequencer
// keeps one track mask per step (bit 0 accent, bit t track t of 17). Every
// setter clamps what it stores, so values read from a project file or
// typed by the user can never index outside the arrays or produce MIDI
// data bytes above 127:
//   song entries -1..31 (negative ends the song), current pattern -1..31,
//   step counts 0..32, notes -1 (rest) ..127, velocities and modulation
//   0..127.
//
// FillBar turns a pattern into a MidiBar: events in order, each carrying
// the number of ticks since the previous event of the bar (6 ticks a step,
// 24 a quarter note), messages packed status | data1 << 8 | data2 << 16
// with channel nibble 0, and the bar's length in ticks. A MidiBar has a
// fixed capacity that holds the largest bar either kind can make, so
// filling one never allocates and may run on the audio thread.
//
// The document edits a PatternData on the GUI thread and hands copies to
// the DSP module through a PatternExchange (PatternExchange.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/midi/MidiEvent.h"

namespace tw {

// One step of a step sequencer pattern.
struct SeqStep {
  int32_t note = 48;  // -1 rest, else 0..127
  int32_t velocity = 100;
  int32_t reserved = 1;  // stored, never played
  int32_t modulation = 0;
  bool slide = false;
  bool operator==(const SeqStep&) const = default;
};

// One bar of sequencer MIDI, in a fixed array.
struct MidiBar {
  // 32 steps x 16 drum tracks x (note-on + note-off); a step pattern needs
  // at most 4 events a step and one more at the end.
  static constexpr int kCapacity = 1024;
  static constexpr int32_t kNoPattern = -99;

  void Clear() {
    count = 0;
    length = 6;
  }
  // Appends a message at `delta` ticks after the previous event; drops it
  // when the bar is full (never the case for the bars FillBar makes).
  void Append(int32_t delta, int32_t message) {
    if (count >= kCapacity) return;
    MidiEvent& e = events[static_cast<size_t>(count++)];
    e.timeStamp = delta;
    e.reserved = 0;
    e.message = message;
  }

  std::array<MidiEvent, kCapacity> events{};
  int32_t count = 0;
  int32_t length = 6;            // ticks
  int32_t pattern = kNoPattern;  // the pattern the bar holds
};

class PatternData {
public:
  static constexpr int kPatterns = 32;
  static constexpr int kSteps = 32;
  static constexpr int kSongLength = 100;
  static constexpr int kTracks = 17;  // track 0 is the accent
  static constexpr int32_t kStepTicks = 6;
  static constexpr int32_t kDefaultStepCount = 16;
  static constexpr int32_t kAccentVelocity = 110;
  static constexpr int32_t kDrumVelocity = 90;

  enum Kind : uint8_t { kStepKind = 0, kDrumKind = 1 };

  // Every pattern holds the kind's default (16 steps: note 48 velocity 100,
  // or the default drum beat), the song plays pattern 1 once, 120 bpm,
  // pattern mode, pattern 1 selected.
  explicit PatternData(Kind kind = kStepKind);

  Kind GetKind() const { return m_kind; }

  float Tempo() const { return m_tempo; }
  void SetTempo(float bpm) { m_tempo = bpm; }
  bool SongMode() const { return m_song_mode; }
  void SetSongMode(bool on) { m_song_mode = on; }

  int32_t CurrentPattern() const { return m_current_pattern; }
  // Clamped to -1..31 (-1: none selected).
  void SetCurrentPattern(int32_t p) { m_current_pattern = ClampPattern(p); }

  // -1 outside 0..99.
  int32_t SongEntry(int32_t position) const;
  // Clamped to -1..31; positions outside 0..99 are ignored.
  void SetSongEntry(int32_t position, int32_t pattern);

  // 0 for a pattern outside 0..31.
  int32_t StepCount(int32_t pattern) const;
  // Clamped to 0..32; patterns outside 0..31 are ignored.
  void SetStepCount(int32_t pattern, int32_t n);

  // A default step outside the arrays.
  const SeqStep& Step(int32_t pattern, int32_t step) const;
  // Each field clamped; indexes outside the arrays are ignored.
  void SetStep(int32_t pattern, int32_t step, const SeqStep& s);
  void SetNote(int32_t pattern, int32_t step, int32_t note);
  void SetVelocity(int32_t pattern, int32_t step, int32_t velocity);
  void SetModulation(int32_t pattern, int32_t step, int32_t modulation);
  void SetSlide(int32_t pattern, int32_t step, bool on);

  // Drum track masks: 0 outside the arrays.
  uint32_t Mask(int32_t pattern, int32_t step) const;
  void SetMask(int32_t pattern, int32_t step, uint32_t mask);
  bool DrumCell(int32_t pattern, int32_t step, int32_t track) const;
  void SetDrumCell(int32_t pattern, int32_t step, int32_t track, bool on);

  // Step count 16 and every step of the pattern reset (step defaults or
  // empty masks); nothing for a pattern outside 0..31.
  void ClearPattern(int32_t pattern);
  // Step count and steps of `source` into every pattern first..last. Copies
  // nothing and returns false when last < first or any number lies outside
  // 0..31.
  bool CopyPattern(int32_t source, int32_t first, int32_t last);

  // Empties `bar` and fills it with the pattern's events and length. An
  // empty bar of 6 ticks for a pattern outside 0..31 or without steps.
  // Allocates nothing; audio thread safe.
  void FillBar(int32_t pattern, MidiBar& bar) const;

  // Track labels ("AC", "BD", ...) and MIDI notes (track 0 has none: -1).
  static const char* TrackLabel(int32_t track);
  static int32_t TrackNote(int32_t track);

  static int32_t ClampPattern(int32_t p) { return p < -1 ? -1 : p > kPatterns - 1 ? kPatterns - 1 : p; }
  static int32_t ClampNote(int32_t n) { return n < 0 ? -1 : n > 127 ? 127 : n; }
  static int32_t ClampDataByte(int32_t v) { return v < 0 ? 0 : v > 127 ? 127 : v; }
  static int32_t ClampStepCount(int32_t n) { return n < 0 ? 0 : n > kSteps ? kSteps : n; }

  // Changes one step through f and stores it clamped.
  template <class F>
  void EditStep(int32_t pattern, int32_t step, F f) {
    SeqStep s = Step(pattern, step);
    f(s);
    SetStep(pattern, step, s);
  }

private:
  static bool InPattern(int32_t p) { return p >= 0 && p < kPatterns; }
  static bool InStep(int32_t s) { return s >= 0 && s < kSteps; }
  void FillStepBar(int32_t pattern, MidiBar& bar) const;
  void FillDrumBar(int32_t pattern, MidiBar& bar) const;

  Kind m_kind;
  bool m_song_mode = false;
  float m_tempo = 120.0f;
  int32_t m_current_pattern = 1;
  std::array<int32_t, kSongLength> m_song{};
  std::array<int32_t, kPatterns> m_step_counts{};
  std::array<std::array<SeqStep, kSteps>, kPatterns> m_steps{};
  std::array<std::array<uint32_t, kSteps>, kPatterns> m_masks{};
};

// The name of a note as the step editor shows it: "***" for a rest, else
// the pitch class and note / 12 ("C4" is 48, "C5" is 60).
std::string SeqNoteName(int32_t note);
// Reads a note name: spaces trimmed, a letter C D E F G A B (either case),
// an optional "#", then a decimal octave. 127 when the note would lie at
// or above 127, -1 (rest) when it would be negative or the letter is not a
// note letter.
int32_t ParseSeqNoteName(const std::string& text);

}  // namespace tw
