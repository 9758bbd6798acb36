// Counts heap calls made while the pattern sequencers play: a step and a
// drum sequencer on the internal clock and one on MIDI clock, with new
// snapshots published and reloads flagged between blocks, so bars are
// refilled at bar starts on the audio thread. Nothing in the audio
// callback may allocate. The allocator of this test binary is replaced
// (tests/kit/AllocationCounter), so it is its own executable.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/kit/AllocationCounter.h"
#include "tests/modules/sequencer/SequencerFixture.h"

namespace {

using tw::PatternData;
using tw::test::Msg;
using tw::test::SequencerGraph;

TEST(StepSequencerAllocations, NoneWhileBarsArePlayedAndRefilled) {
  std::atomic<bool>& counting = tw::kit::AllocationCounting();
  std::atomic<long>& count = tw::kit::AllocationCount();

  PatternData steps(PatternData::kStepKind);
  steps.SetStepCount(1, 4);
  PatternData drums(PatternData::kDrumKind);
  drums.SetStepCount(1, 32);
  for (int s = 0; s < 32; ++s) drums.SetMask(1, s, 0x1FFFF);  // every track: the fullest bar

  SequencerGraph g(steps, 256);
  g.seq->SetTempo(300.0f);
  g.sink->got.reserve(1 << 20);  // the recording sink records within its capacity

  tw::PatternExchange drumExchange(drums);
  auto* drum = g.Add<ug_step_sequencer>();
  drum->SetPatternExchange(&drumExchange);
  drum->SetTempo(300.0f);
  auto* drumSink = g.Add<tw::test::MidiSink>();
  drumSink->got.reserve(1 << 20);
  ug_base::ConnectPlugs(drum->GetPlug(SequencerGraph::kMidiOutPin), drumSink->GetPlug(0));

  auto* synced = g.Add<ug_step_sequencer>();
  synced->SetPatternExchange(&drumExchange);
  synced->GetPlug(SequencerGraph::kClockSyncPin)->ListValue() = ug_step_sequencer::kClockMidi;
  ug_base::ConnectPlugs(g.source->GetPlug(0), synced->GetPlug(SequencerGraph::kMidiInPin));
  auto* syncedSink = g.Add<tw::test::MidiSink>();
  syncedSink->got.reserve(1 << 20);
  ug_base::ConnectPlugs(synced->GetPlug(SequencerGraph::kMidiOutPin), syncedSink->GetPlug(0));
  g.Start();

  long allocations = 0;
  for (int block = 0; block < 400; ++block) {
    if (block % 8 == 0) {  // an edit on the GUI side, between blocks
      steps.SetNote(1, block % 4, 40 + block % 50);
      steps.SetCurrentPattern(block % 16 == 0 ? 1 : 2);
      g.exchange.Publish(steps);
      g.seq->SetReload();
      drumExchange.Publish(drums);
      drum->SetReload();
      synced->SetReload();
    }
    if (block == 1) g.Send(uint32_t(g.processed), 0xFA);
    if (block > 1) g.Send(uint32_t(g.processed), 0xF8);
    if (block == 200) g.Send(uint32_t(g.processed), Msg(0x90, 67, 0));  // transpose
    count = 0;
    counting = true;
    g.master->ProcessSamples(256);
    counting = false;
    g.processed += 256;
    allocations += count.load();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(g.Of(0x90).size(), 30u);
  EXPECT_GT(drumSink->With(0x90).size(), 500u);
  EXPECT_GT(syncedSink->With(0xF8).size(), 300u);
  EXPECT_GT(syncedSink->With(0x90).size(), 300u);
}

}  // namespace
