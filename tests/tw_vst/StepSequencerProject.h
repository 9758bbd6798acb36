// Projects around a "Step Sequencer" document: the sequencer's MIDI Out
// drives the voice of MidiVoiceProject ("Midi to CV" -> sine "Oscillator"
// -> linear "VCA" -> both outputs), so each note of the pattern sounds as
// a sine at its pitch from three samples after its note-on until its
// note-off.
//
// SequencerVoiceProject plays pattern 1 at 60 bpm in pattern mode: four
// steps, note 69 at step 0, a rest, note 76 at step 2, a rest. A tick is
// 44100 / (60 x 0.4) = 1837.5 samples, a step 6 ticks, a note lasts 5
// ticks; the bar (24 ticks) repeats.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/kit/ProjectStreamWriter.h"
#include "tests/tw_vst/MidiPlayerRender.h"
#include "tests/tw_vst/demo/MidiPlayerProject.h"

namespace tw::test {

// The sample of tick k at 60 bpm and 44.1 kHz (the sequencer carries the
// half sample from tick to tick).
inline uint32_t SeqTickSample(uint64_t k) { return static_cast<uint32_t>(k * 18375 / 10); }

// A "Step Sequencer" module (class CStepSeq2) with the given pattern data.
// Pins: Channel, MIDI In, Ignore Program Change, MIDI Out (index 3), Clock
// Sync (Internal).
inline synth_detail::Module SequencerModule(const kit::SequencerSpec& seq) {
  synth_detail::Module m{"Step Sequencer", "Seq", synth_detail::Values({"-1", "", "0", "", "0"}), "CStepSeq2", {}};
  m.control.present = true;
  m.control.valueType = 0;
  const int32_t rect[4] = {10, 10, 200, 120};
  std::copy(std::begin(rect), std::end(rect), m.control.panelRect);
  m.tail = [seq](kit::ProjectStreamWriter& w) { w.SequencerFields(seq); };
  return m;
}

inline std::vector<uint8_t> SequencerProject(const kit::SequencerSpec& seq) {
  return MidiVoiceProject(SequencerModule(seq), 3);
}

inline kit::SequencerSpec VoicePattern() {
  kit::SequencerSpec seq;
  seq.present = true;
  seq.tempo = 60.0f;
  seq.currentPattern = 1;
  seq.patterns.resize(2);
  kit::SeqStepSpec rest;
  rest.note = -1;
  kit::SeqStepSpec a, e;
  a.note = 69;
  e.note = 76;
  seq.patterns[1].steps = {a, rest, e, rest};
  return seq;
}

inline std::vector<uint8_t> SequencerVoiceProject() { return SequencerProject(VoicePattern()); }

// The notes the voice project sounds in its first `bars` bars.
inline std::vector<SoundedNote> SequencerVoiceNotes(int bars) {
  std::vector<SoundedNote> notes;
  for (int b = 0; b < bars; ++b)
    for (auto [step, note] : {std::pair{0, 69}, std::pair{2, 76}}) {
      const uint64_t t = uint64_t(b) * 24 + uint64_t(step) * 6;
      notes.push_back({note, SeqTickSample(t), SeqTickSample(t + 5)});
    }
  return notes;
}

}  // namespace tw::test
