// TimedMidiQueue: a queue of MIDI messages kept in time order, for modules
// that hold MIDI until the piece holding its sample runs, and for the
// plug-in's entry, which keeps the host's events of the next call in it.
//
// Messages may arrive in any order: a host gives an event for an earlier
// sample with a later call than one for a later sample, and several sources
// may feed one input. The front is always the earliest message, and
// messages of one sample keep the order they came in (a note-off and a
// note-on at one sample stay in that order). A reader that stops at the
// first message not yet due then holds nothing back. Times are sample
// clocks, compared across the wrap (engine/master/SampleClock.h).
//
// Cost: a message later than every queued one is appended. Any other goes
// to a batch that is put in order (n log n, nothing when it came in order)
// and merged into the queue in one linear pass the next time the queue is
// read or the batch is full, so a list in falling order, or messages that
// pile up over many calls, never cost the square of their number.
//
// Every queue the host's MIDI passes through holds HostEventCapacity of the
// host's block size, the number the entry takes in one call, so what the
// entry takes reaches the module that plays it. A queue that still runs
// full gives up messages in rank order (RankForDrop): first those another
// queued message makes moot, then a note-on whose note-off follows, then
// other messages that start or change sound, and the messages that end
// sound last; within a rank the latest go first. Whatever the order of the
// messages, no note is left sounding that a message given to the queue
// ends: of the messages that end sound, only one that has an earlier and a
// later message of the same effect ever goes, so the later one still ends
// whatever an earlier message starts.
//
// Real-time: SetCapacity allocates (build or GUI thread); everything else
// runs on the audio thread without allocation.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/master/SampleClock.h"

namespace tw {

// The host MIDI events one process call may bring, for a host block of
// hostBlockSize samples: four a sample, at least 8192 (dense automation of
// many controllers, or a panic of 16 x 128 note-offs with the controller
// resets around it, even at small blocks), at most 1 << 18.
constexpr size_t kHostEventFloor = 8192;
constexpr size_t kHostEventCeiling = size_t(1) << 18;
constexpr size_t HostEventCapacity(int hostBlockSize) {
  const size_t perSample = hostBlockSize > 0 ? 4 * static_cast<size_t>(hostBlockSize) : 0;
  return std::clamp(perSample, kHostEventFloor, kHostEventCeiling);
}

// A note-off: status 0x8n, or 0x9n with velocity 0.
constexpr bool IsNoteOff(int32_t message) {
  const int kind = message & 0xF0;
  return kind == 0x80 || (kind == 0x90 && ((message >> 16) & 0x7F) == 0);
}

// A message that ends or silences sound: a note-off, a pedal that holds
// notes or changes their sound released (sustain 64, sostenuto 66, soft
// 67, hold 2 69, below 64), all sound off (120), reset all controllers
// (121) and all notes off (123). Answers the message's effect, 0 ..
// kSoundEndingKeys - 1 (one per key and channel for a note-off, one per
// kind and channel for the others), or -1 for any other message.
constexpr int kSoundEndingKinds = 7;  // 64, 66, 67, 69, 120, 121, 123
constexpr int kSoundEndingKeys = 16 * 128 + 16 * kSoundEndingKinds;
constexpr int SoundEndingKey(int32_t message) {
  const int channel = message & 0x0F;
  const int data1 = (message >> 8) & 0x7F;
  if (IsNoteOff(message)) return channel * 128 + data1;
  if ((message & 0xF0) != 0xB0) return -1;
  int kind = -1;
  switch (data1) {
    case 64: kind = 0; break;
    case 66: kind = 1; break;
    case 67: kind = 2; break;
    case 69: kind = 3; break;
    case 120: return 16 * 128 + channel * kSoundEndingKinds + 4;
    case 121: return 16 * 128 + channel * kSoundEndingKinds + 5;
    case 123: return 16 * 128 + channel * kSoundEndingKinds + 6;
    default: return -1;
  }
  return ((message >> 16) & 0x7F) < 64 ? 16 * 128 + channel * kSoundEndingKinds + kind : -1;
}

// A message that only sets the value of one controller, so that a later
// value of the same controller (same channel) makes it moot: control
// changes other than bank select, data entry and increments, the (N)RPN
// selectors, the switch pedals (64 to 69) and the channel mode messages
// (their order against the notes and program changes around them counts);
// pitch bend, channel pressure and polyphonic pressure (per key). Answers
// the controller's key, 0 .. kValueControllerKeys - 1, or -1.
constexpr int kValueControllerKeys = 16 * 128 + 16 + 16 + 16 * 128;
constexpr int ValueControllerKey(int32_t message) {
  const int status = message & 0xFF;
  const int channel = status & 0x0F;
  const int data1 = (message >> 8) & 0x7F;
  switch (status & 0xF0) {
    case 0xB0:
      if (data1 == 0 || data1 == 32 || data1 == 6 || data1 == 38 || (data1 >= 64 && data1 <= 69) ||
          (data1 >= 96 && data1 <= 101) || data1 >= 120)
        return -1;
      return channel * 128 + data1;
    case 0xE0: return 16 * 128 + channel;
    case 0xD0: return 16 * 128 + 16 + channel;
    case 0xA0: return 16 * 128 + 32 + channel * 128 + data1;
    default: return -1;
  }
}

class TimedMidiQueue {
public:
  struct Entry {
    uint32_t time = 0;
    int32_t message = 0;
  };

  // The order in which a full queue gives messages up, lowest first.
  enum Rank : uint8_t {
    kMoot,           // a later value of its controller, a later bank select of its channel before any
                     // program change, or a message that ends sound between two others of the same
                     // effect with nothing between that they would end
    kShortNoteOn,    // a note-on whose note-off follows
    kOther,          // anything else that starts or changes sound
    kEndingBetween,  // ends sound between two others of the same effect
    kEnding,         // ends sound: the first and the last of each effect
  };

  TimedMidiQueue() = default;
  explicit TimedMidiQueue(size_t capacity) { SetCapacity(capacity); }

  // Empties the queue and gives it room for capacity messages (at least
  // one) and a batch of a quarter as many out of order. Allocates: not on the audio
  // thread.
  void SetCapacity(size_t capacity);

  // Queues the message in time order. A queue that holds more than its
  // capacity gives up messages by rank (counted in Lost) when it next puts
  // its messages in order.
  void Push(uint32_t time, int32_t message) {
    if (m_batchCount == 0 && m_count < m_capacity &&
        (m_count == 0 || !ClockBefore(time, m_entries[(m_head + m_count - 1) % m_entries.size()].time))) {
      m_entries[(m_head + m_count) % m_entries.size()] = Entry{time, message};
      ++m_count;
      return;
    }
    if (m_batchCount == m_batch.size()) MergeBatch();
    m_batch[m_batchCount++] = Entry{time, message};
  }

  bool Empty() const { return Size() == 0; }
  size_t Size() const {
    Settle();
    return m_count;
  }
  size_t Capacity() const { return m_capacity; }
  // The i-th message in time order (0: the front), i < Size().
  const Entry& operator[](size_t i) const {
    Settle();
    return m_entries[(m_head + i) % m_entries.size()];
  }
  // The earliest message; the queue must not be empty.
  const Entry& Front() const { return (*this)[0]; }
  void Pop() {
    Settle();
    if (m_count == 0) return;
    m_head = (m_head + 1) % m_entries.size();
    --m_count;
  }
  void Clear() { m_head = m_count = m_batchCount = 0; }
  // Messages lost to a full queue since it was made.
  size_t Lost() const {
    Settle();
    return m_lost;
  }

  // Scratch of RankForDrop: tables the size of the message kinds.
  struct RankTables {
    std::array<uint8_t, kValueControllerKeys> laterValue;
    std::array<uint8_t, 32> laterBank;
    std::array<uint8_t, 16 * 128> laterNoteOff;
    // Index of the last message of each effect that ends sound, and of the
    // last messages that undo what one ends (-1: none).
    std::array<int32_t, kSoundEndingKeys> lastEnding;
    std::array<int32_t, 16 * 128> lastNoteOn;
    std::array<int32_t, 16> lastChannelNoteOn, lastPedalDown, lastChannelOther;
  };
  // The Rank of each of n messages in time order.
  static void RankForDrop(const Entry* entries, size_t n, uint8_t* ranks, RankTables& tables);

private:
  // Puts the batch in order and merges it into the queue; a queue past its
  // capacity then gives up the lowest ranked messages.
  void Settle() const {
    if (m_batchCount != 0) MergeBatch();
  }
  void MergeBatch() const;
  // Keeps Capacity() of the n messages of m_merged by rank; returns how
  // many stay.
  size_t DropByRank(size_t n) const;

  size_t m_capacity = 1;
  mutable std::vector<Entry> m_entries = std::vector<Entry>(1);
  mutable size_t m_head = 0;
  mutable size_t m_count = 0;
  mutable size_t m_lost = 0;
  // Messages that came out of order, in the order they came.
  mutable std::vector<Entry> m_batch = std::vector<Entry>(1);
  mutable size_t m_batchCount = 0;
  // Scratch of the merge (as large as m_entries, which it replaces).
  mutable std::vector<uint64_t> m_keys = std::vector<uint64_t>(1);
  mutable std::vector<Entry> m_merged = std::vector<Entry>(1);
  mutable std::vector<uint8_t> m_ranks = std::vector<uint8_t>(1);
  mutable std::unique_ptr<RankTables> m_tables;
};

}  // namespace tw
