// What the MIDI player project must sound like, shared by the in-process
// test and the one through plughost: a kit-written file of three notes,
// and the check of a rendered channel (each note starts three samples
// after its note on, at its pitch, and ends at its note off), which the
// other projects of the same voice use too.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/kit/MidiFileWriter.h"

namespace tw::test {

struct PlayedNote {
  int note;
  uint32_t onTick, offTick;
};
// 96 ticks per quarter at 120 bpm: a tick is 229.6875 samples at 44.1 kHz.
inline const std::vector<PlayedNote>& MidiPlayerNotes() {
  static const std::vector<PlayedNote> notes = {{57, 96, 192}, {69, 288, 384}, {81, 480, 576}, {64, 600, 700}};
  return notes;
}
inline uint32_t TickSample(uint32_t tick) { return static_cast<uint32_t>(uint64_t(tick) * 500000 * 44100 / 96000000); }

inline std::string WriteMidiPlayerFile(const std::string& path) {
  kit::MidiFile f(1, 96);
  f.AddTrack().Tempo(0, 500000).TrackName(0, "tempo");
  auto& t = f.AddTrack();
  for (const PlayedNote& n : MidiPlayerNotes()) t.NoteOn(n.onTick, 0, n.note, 100).NoteOff(n.offTick, 0, n.note);
  kit::WriteMidiFile(path, f);
  return path;
}

// A note as the voice sounds it: note-on and note-off at these samples.
struct SoundedNote {
  int note;
  uint32_t on, off;
};

// Each note starts three samples after its note-on (the gate's retrigger)
// after silence, sounds at its pitch, and is silent again once its note-off
// has closed the gate.
inline void CheckRenderedNotes(const std::vector<float>& x, const std::vector<SoundedNote>& notes) {
  for (const SoundedNote& n : notes) {
    SCOPED_TRACE(n.note);
    SCOPED_TRACE(n.on);
    const uint32_t on = n.on, off = n.off;
    ASSERT_GT(x.size(), size_t(off) + 100);
    for (uint32_t i = on - 200; i < on + 3; ++i) ASSERT_EQ(x[i], 0.0f) << i;
    bool sounds = false;
    for (uint32_t i = on + 3; i < on + 6; ++i) sounds |= x[i] != 0.0f;
    EXPECT_TRUE(sounds) << "no sound from three samples after the note on";
    // The pitch from the zero crossings over the held part.
    int crossings = 0;
    const uint32_t a = on + 500, b = off - 500;
    for (uint32_t i = a + 1; i < b; ++i) crossings += (x[i - 1] < 0.0f) != (x[i] < 0.0f);
    const double hz = crossings / 2.0 / ((b - a) / 44100.0);
    const double want = 440.0 * std::pow(2.0, (n.note - 69) / 12.0);
    EXPECT_NEAR(hz, want, want * 0.02);
    for (uint32_t i = off + 2; i < off + 100; ++i) ASSERT_EQ(x[i], 0.0f) << i;
  }
}

inline void CheckMidiPlayerRender(const std::vector<float>& x) {
  std::vector<SoundedNote> notes;
  for (const PlayedNote& n : MidiPlayerNotes()) notes.push_back({n.note, TickSample(n.onTick), TickSample(n.offTick)});
  CheckRenderedNotes(x, notes);
}

}  // namespace tw::test
