// The queue that holds MIDI until its sample: time order across the clock's
// wrap and for batches of any order, what a full queue gives up and in
// what rank, and which messages a later one of the same controller makes
// moot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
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
  // Messages pushed after a read merge behind the queued ones of their
  // sample; the ring's start may lie anywhere.
  q.Pop();
  q.Push(late, 5);
  q.Push(early, 6);
  EXPECT_EQ(Messages(q), (std::vector<int32_t>{4, 6, 1, 3, 5}));
  EXPECT_EQ(q.Front().time, early);
}

// Lists in falling order, interleaved with what waits, or larger than the
// batch: the result is the stable time order of everything pushed.
TEST(TimedMidiQueue, MergesBatchesOfAnyOrderIntoTimeOrder) {
  TimedMidiQueue q(1000);
  std::vector<std::pair<uint32_t, int32_t>> pushed;
  auto push = [&](uint32_t time) {
    const auto message = int32_t(pushed.size());
    pushed.emplace_back(time, message);
    q.Push(time, message);
  };
  for (uint32_t t = 0; t < 600; t += 2) push(t);                 // in order
  for (uint32_t t = 599; t < 600; t -= 3) push(t);               // falling, more than a batch
  EXPECT_EQ(q[0].time, 0u);                                      // a read merges the batch
  for (int i = 0; i < 200; ++i) push(uint32_t(i * 7919 % 600));  // scattered
  std::stable_sort(pushed.begin(), pushed.end(), [](auto& a, auto& b) { return a.first < b.first; });
  ASSERT_EQ(q.Size(), pushed.size());
  for (size_t i = 0; i < pushed.size(); ++i) {
    EXPECT_EQ(q[i].time, pushed[i].first) << i;
    EXPECT_EQ(q[i].message, pushed[i].second) << i;
  }
  EXPECT_EQ(q.Lost(), 0u);
}

// Every message that ends or silences sound outranks every other; the
// others go latest first.
TEST(TimedMidiQueue, AFullQueueKeepsEveryMessageThatEndsSound) {
  const struct {
    int32_t message;
    bool ends;
  } cases[] = {
      {PackMidi(0x80, 60, 0), true},    {PackMidi(0x93, 61, 0), true},   {PackMidi(0xB0, 64, 0), true},
      {PackMidi(0xB2, 64, 63), true},   {PackMidi(0xB0, 66, 0), true},   {PackMidi(0xB0, 67, 10), true},
      {PackMidi(0xB0, 69, 0), true},    {PackMidi(0xB0, 120, 0), true},  {PackMidi(0xB5, 121, 0), true},
      {PackMidi(0xB0, 123, 0), true},   {PackMidi(0x90, 60, 1), false},  {PackMidi(0xB0, 64, 64), false},
      {PackMidi(0xB0, 66, 127), false}, {PackMidi(0xB0, 122, 0), false}, {PackMidi(0xC0, 5, 0), false},
      {PackMidi(0xB0, 7, 0), false},    {PackMidi(0xE0, 0, 64), false},
  };
  const int32_t dataEntry = PackMidi(0xBF, 38, 1);  // nothing makes it moot
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.message);
    EXPECT_EQ(tw::SoundEndingKey(c.message) >= 0, c.ends);
    TimedMidiQueue q(2);
    q.Push(0, dataEntry);
    q.Push(1, dataEntry);
    q.Push(5, c.message);
    EXPECT_EQ(Messages(q),
              c.ends ? (std::vector<int32_t>{dataEntry, c.message}) : (std::vector<int32_t>{dataEntry, dataEntry}));
    EXPECT_EQ(q.Lost(), 1u);
  }
}

// What a full queue gives up first: messages another one makes moot, then
// a note-on whose note-off follows, then the latest others.
TEST(TimedMidiQueue, AFullQueueGivesUpMootMessagesFirst) {
  const int32_t dataEntry = PackMidi(0xB0, 38, 1), off = PackMidi(0x80, 60, 0), on = PackMidi(0x90, 60, 90);
  const int32_t off61 = PackMidi(0x80, 61, 0);
  const int32_t bank = PackMidi(0xB0, 0, 1), bankLsb = PackMidi(0xB0, 32, 1), program = PackMidi(0xC0, 3, 0);
  const int32_t mod = PackMidi(0xB0, 1, 9), sus = PackMidi(0xB0, 64, 0), all = PackMidi(0xB0, 123, 0);
  const struct {
    const char* what;
    std::vector<int32_t> pushed;  // at times 0, 1, 2, ...
    size_t capacity;
    std::vector<int32_t> kept;
  } cases[] = {
      {"a later value of its controller", {mod, dataEntry, mod}, 2, {dataEntry, mod}},
      {"a later bank select before a program change",
       {bank, bankLsb, bank, program, dataEntry},
       4,
       {bankLsb, bank, program, dataEntry}},
      {"no bank select is moot across a program change", {bank, program, bank, off}, 3, {bank, program, off}},
      {"a note-off between two of its key", {on, off, off, off, dataEntry}, 4, {on, off, off, dataEntry}},
      {"a second note-off alone is not", {on, off, off, dataEntry}, 3, {off, off, dataEntry}},
      {"a note-on between note-offs of its key", {off, on, off, off, dataEntry}, 4, {off, off, off, dataEntry}},
      {"a pedal release between two", {sus, sus, sus, dataEntry}, 3, {sus, sus, dataEntry}},
      {"all notes off between two with no note between",
       {all, all, all, on, all, dataEntry},
       5,
       {all, all, on, all, dataEntry}},
      {"a note-on whose note-off follows", {dataEntry, on, off}, 2, {dataEntry, off}},
      {"the latest others", {dataEntry, on, mod, off61}, 2, {dataEntry, off61}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TimedMidiQueue q(c.capacity);
    for (size_t i = 0; i < c.pushed.size(); ++i) q.Push(uint32_t(i), c.pushed[i]);
    EXPECT_EQ(Messages(q), c.kept);
    EXPECT_EQ(q.Lost(), c.pushed.size() - c.kept.size());
  }
}

// No order of messages leaves a note sounding that the messages pushed
// end: random notes, pedals and all-notes-off of a few keys, far more than
// the queue holds, pushed in random time order over many merges. Played in
// the order kept, every note ends that the whole list ends.
TEST(TimedMidiQueue, NoOrderOfMessagesLeavesANoteSoundingThatTheyEnd) {
  // What sounds at the end, with the sustain pedal holding released notes.
  auto sounding = [](const std::vector<TimedMidiQueue::Entry>& played) {
    std::vector<bool> held(128), sustained(128);
    bool pedal = false;
    for (const auto& e : played) {
      const int kind = e.message & 0xF0, key = (e.message >> 8) & 0x7F, value = (e.message >> 16) & 0x7F;
      if (tw::IsNoteOff(e.message)) {
        if (held[size_t(key)] && pedal) sustained[size_t(key)] = true;
        held[size_t(key)] = false;
      } else if (kind == 0x90) {
        held[size_t(key)] = true;
      } else if (kind == 0xB0 && key == 64) {
        pedal = value >= 64;
        if (!pedal) sustained.assign(128, false);
      } else if (kind == 0xB0 && key == 123) {  // as the engine's voices: also those the pedal holds
        held.assign(128, false);
        sustained.assign(128, false);
      }
    }
    std::vector<int> keys;
    for (int k = 0; k < 128; ++k)
      if (held[size_t(k)] || sustained[size_t(k)]) keys.push_back(k);
    return keys;
  };
  uint32_t seed = 1;
  auto random = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const size_t capacity = 16 + random(16);
    TimedMidiQueue q(capacity);
    std::vector<TimedMidiQueue::Entry> all;
    const size_t count = capacity + random(8 * uint32_t(capacity));
    for (size_t i = 0; i < count; ++i) {
      const auto key = uint8_t(60 + random(4));
      int32_t message = 0;
      switch (random(8)) {
        case 0:
        case 1: message = PackMidi(0x90, key, 90); break;
        case 2:
        case 3: message = PackMidi(0x80, key, 0); break;
        case 4: message = PackMidi(0xB0, 64, uint8_t(random(2) * 127)); break;
        case 5: message = PackMidi(0xB0, 123, 0); break;
        default: message = PackMidi(0xB0, uint8_t(random(3)), uint8_t(random(128))); break;
      }
      const uint32_t time = random(64);
      all.push_back({time, message});
      q.Push(time, message);
      if (random(16) == 0) (void)q.Size();  // a read merges what waits
    }
    std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.time < b.time; });
    std::vector<TimedMidiQueue::Entry> kept;
    for (size_t i = 0; i < q.Size(); ++i) kept.push_back(q[i]);
    ASSERT_LE(kept.size(), capacity);
    EXPECT_EQ(q.Lost(), count - kept.size());
    const std::vector<int> full = sounding(all), played = sounding(kept);
    for (int k : played) EXPECT_TRUE(std::find(full.begin(), full.end(), k) != full.end()) << "key " << k;
  }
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
