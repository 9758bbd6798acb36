// The queue that holds MIDI until its sample: time order across the clock's
// wrap, what a full queue gives up, and which messages a later one of the
// same controller makes moot.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/midi/TimedMidiQueue.h"

namespace {

using tw::TimedMidiQueue;

std::vector<int32_t> Messages(const TimedMidiQueue& q) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < q.Size(); ++i) out.push_back(q[i].message);
  return out;
}

TEST(TimedMidiQueue, KeepsTimeOrderAcrossTheWrapAndTheOrderOfOneSample) {
  TimedMidiQueue q(8);
  const uint32_t late = 5, early = 0xFFFFFFF0u;  // early lies before late, across the wrap
  q.Push(late, 1);
  q.Push(early, 2);
  q.Push(late, 3);
  q.Push(early, 4);
  EXPECT_EQ(Messages(q), (std::vector<int32_t>{2, 4, 1, 3}));
  // Removing keeps the others' order; the ring's start may lie anywhere.
  q.Pop();
  q.Push(late, 5);
  EXPECT_EQ(q.RemoveIf([](const TimedMidiQueue::Entry& e) { return e.message % 2 == 1; }), 3u);
  EXPECT_EQ(Messages(q), (std::vector<int32_t>{4}));
  EXPECT_EQ(q.Front().time, early);
}

TEST(TimedMidiQueue, AFullQueueGivesUpAnythingButANoteOff) {
  const int32_t on = PackMidi(0x90, 60, 100), cc = PackMidi(0xB0, 7, 1);
  const int32_t off = PackMidi(0x80, 60, 0), offAsOn = PackMidi(0x93, 61, 0);
  TimedMidiQueue q(3);
  q.Push(10, on);
  q.Push(30, cc);
  q.Push(20, cc);
  EXPECT_FALSE(q.Push(0, cc));  // the new message goes
  EXPECT_TRUE(q.Push(0, off));  // the latest message that is no note-off goes
  EXPECT_EQ(Messages(q), (std::vector<int32_t>{off, on, cc}));
  EXPECT_EQ(q[2].time, 20u);
  EXPECT_TRUE(q.Push(40, offAsOn));
  EXPECT_TRUE(q.Push(40, off));
  EXPECT_EQ(Messages(q), (std::vector<int32_t>{off, offAsOn, off}));
  EXPECT_FALSE(q.Push(50, off));  // nothing but note-offs: the new one goes
  EXPECT_EQ(q.Lost(), 5u);
}

TEST(TimedMidiQueue, OnlyPlainControllerValuesAreMadeMootByALaterValue) {
  const struct {
    int32_t message;
    bool value;
  } cases[] = {
      {PackMidi(0xB0, 1, 5), true},     {PackMidi(0xB0, 7, 5), true},    {PackMidi(0xB0, 33, 5), true},
      {PackMidi(0xE0, 0, 64), true},    {PackMidi(0xD0, 9, 0), true},    {PackMidi(0xA0, 60, 9), true},
      {PackMidi(0xB0, 0, 1), false},    {PackMidi(0xB0, 32, 1), false},   // bank select
      {PackMidi(0xB0, 6, 1), false},    {PackMidi(0xB0, 38, 1), false},   // data entry
      {PackMidi(0xB0, 99, 1), false},   {PackMidi(0xB0, 101, 1), false},  // (N)RPN
      {PackMidi(0xB0, 64, 127), false}, {PackMidi(0xB0, 66, 0), false},   // pedals
      {PackMidi(0xB0, 121, 0), false},  {PackMidi(0xB0, 123, 0), false},  // channel mode
      {PackMidi(0x90, 60, 1), false},   {PackMidi(0x80, 60, 0), false},  {PackMidi(0xC0, 5, 0), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tw::ValueControllerKey(c.message) >= 0, c.value) << std::hex << c.message;
  }
  // One key per controller and channel (per key for polyphonic pressure).
  EXPECT_EQ(tw::ValueControllerKey(PackMidi(0xB0, 7, 1)), tw::ValueControllerKey(PackMidi(0xB0, 7, 99)));
  EXPECT_NE(tw::ValueControllerKey(PackMidi(0xB0, 7, 1)), tw::ValueControllerKey(PackMidi(0xB1, 7, 1)));
  EXPECT_NE(tw::ValueControllerKey(PackMidi(0xA0, 60, 1)), tw::ValueControllerKey(PackMidi(0xA0, 61, 1)));
  EXPECT_NE(tw::ValueControllerKey(PackMidi(0xE0, 0, 1)), tw::ValueControllerKey(PackMidi(0xD0, 0, 1)));
  EXPECT_LT(tw::ValueControllerKey(PackMidi(0xAF, 127, 1)), tw::kValueControllerKeys);
}

}  // namespace
