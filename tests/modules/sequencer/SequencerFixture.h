// A "Step Sequencer" engine module in a graph of its own: its pattern data
// reach it through a PatternExchange the test owns, a MIDI source feeds
// "MIDI In" (transposition, MIDI sync) and a sink records every message
// with its sample time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "modules/sequencer/PatternExchange.h"
#include "modules/sequencer/SequencerPatterns.h"
#include "modules/sequencer/ug_step_sequencer.h"
#include "tests/engine/EngineFixture.h"
#include "tests/modules/midi/MidiFixture.h"

namespace tw::test {

struct SequencerGraph : Graph {
  enum { kChannelPin = 0, kMidiInPin = 1, kMidiOutPin = 3, kClockSyncPin = 4 };

  explicit SequencerGraph(const PatternData& data, int hostBlock = 512) : Graph(hostBlock), exchange(data) {
    source = Add<MidiSource>();
    seq = Add<ug_step_sequencer>();
    sink = Add<MidiSink>();
    ug_base::ConnectPlugs(source->GetPlug(0), seq->GetPlug(kMidiInPin));
    ug_base::ConnectPlugs(seq->GetPlug(kMidiOutPin), sink->GetPlug(0));
    seq->SetPatternExchange(&exchange);
  }
  void UseMidiClock() { seq->GetPlug(kClockSyncPin)->ListValue() = ug_step_sequencer::kClockMidi; }
  // A message into "MIDI In" at sample t (now or later).
  void Send(uint32_t t, int32_t message) {
    source->out.Send(t, message);
    source->out.plug->WakeDestinations();
  }
  void RunTo(uint64_t t, int block = 512) {
    while (processed < t) {
      const int n = static_cast<int>(std::min<uint64_t>(uint64_t(block), t - processed));
      master->ProcessSamples(n);
      processed += uint64_t(n);
    }
  }
  // Messages of one kind (status high nibble, or the whole status byte for
  // system messages), in arrival order.
  std::vector<MidiSink::Msg> Of(int status) const {
    std::vector<MidiSink::Msg> out;
    for (const auto& m : sink->got) {
      const int s = m.message & 0xFF;
      if ((status >= 0xF0 ? s : (s & 0xF0)) == status) out.push_back(m);
    }
    return out;
  }

  PatternExchange exchange;
  MidiSource* source;
  ug_step_sequencer* seq;
  MidiSink* sink;
  uint64_t processed = 0;
};

// Song mode over patterns 0..2 of one step each (notes 60, 61, 62); the
// song plays pattern 2, then pattern 0, then ends.
inline PatternData ShortSong(PatternData d) {
  for (int p = 0; p < 3; ++p) {
    d.SetStepCount(p, 1);
    d.SetNote(p, 0, 60 + p);
  }
  d.SetSongMode(true);
  d.SetSongEntry(0, 2);
  d.SetSongEntry(1, 0);
  return d;
}

inline int32_t Msg(int status, int d1, int d2) { return status | d1 << 8 | d2 << 16; }

}  // namespace tw::test
