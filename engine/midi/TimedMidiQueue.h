// TimedMidiQueue: a queue of MIDI messages kept in time order, for modules
// that hold MIDI until the piece holding its sample runs, and for the
// plug-in's entry, which keeps the host's events of the next call in it.
//
// Messages may arrive in any order: a host gives an event for an earlier
// sample with a later call than one for a later sample, and several sources
// may feed one input. Push places each message after every queued message
// of the same or an earlier time and before the later ones, so the front is
// always the earliest and messages of one sample keep the order they came in
// (a note-off and a note-on at one sample stay in that order). A reader that
// stops at the first message not yet due then holds nothing back. Times are
// sample clocks, compared across the wrap (engine/master/SampleClock.h).
//
// Every queue the host's MIDI passes through holds HostEventCapacity of the
// host's block size, the number the entry takes in one call, so what the
// entry takes reaches the module that plays it. A queue that still runs
// full never loses a note-off to it while it holds anything else: the
// note-off takes the place of the latest message that is not one.
//
// Real-time: SetCapacity allocates (build or GUI thread); everything else
// runs on the audio thread without allocation. Push moves only the queued
// messages later than the new one (none when messages come in order).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

  TimedMidiQueue() = default;
  explicit TimedMidiQueue(size_t capacity) { SetCapacity(capacity); }

  // Empties the queue and gives it room for capacity messages (at least
  // one). Allocates: not on the audio thread.
  void SetCapacity(size_t capacity) {
    m_entries.assign(std::max<size_t>(capacity, 1), Entry{});
    m_head = m_count = 0;
  }

  // Queues the message in time order. A full queue loses a message (counted
  // in Lost): a note-off takes the place of the latest queued message that
  // is not a note-off; any other message, or a note-off meeting a queue of
  // nothing but note-offs, is the one lost. False when the new message was
  // not taken.
  bool Push(uint32_t time, int32_t message) {
    if (m_count == Capacity()) {
      ++m_lost;
      if (!IsNoteOff(message) || !RemoveLatestUnless(&IsNoteOff)) return false;
    }
    size_t i = m_count;
    for (; i > 0 && ClockBefore(time, At(i - 1).time); --i) At(i) = At(i - 1);
    At(i) = Entry{time, message};
    ++m_count;
    return true;
  }

  // Removes every queued message for which drop(entry) is true; the others
  // keep their order. Returns how many went.
  template <class Drop>
  size_t RemoveIf(Drop&& drop) {
    size_t kept = 0;
    for (size_t i = 0; i < m_count; ++i) {
      const Entry e = At(i);
      if (!drop(e)) At(kept++) = e;
    }
    const size_t removed = m_count - kept;
    m_count = kept;
    return removed;
  }

  bool Empty() const { return m_count == 0; }
  size_t Size() const { return m_count; }
  size_t Capacity() const { return m_entries.size(); }
  // The i-th message in time order (0: the front), i < Size().
  const Entry& operator[](size_t i) const { return m_entries[(m_head + i) % m_entries.size()]; }
  // The earliest message; the queue must not be empty.
  const Entry& Front() const { return m_entries[m_head]; }
  void Pop() {
    if (m_count == 0) return;
    m_head = (m_head + 1) % m_entries.size();
    --m_count;
  }
  void Clear() { m_head = m_count = 0; }
  // Messages lost to a full queue since it was made.
  size_t Lost() const { return m_lost; }
  void CountLost(size_t n) { m_lost += n; }

private:
  Entry& At(size_t i) { return m_entries[(m_head + i) % m_entries.size()]; }
  // Removes the latest message for which keep(message) is false.
  bool RemoveLatestUnless(bool (*keep)(int32_t)) {
    for (size_t i = m_count; i > 0; --i) {
      if (keep(At(i - 1).message)) continue;
      for (size_t j = i; j < m_count; ++j) At(j - 1) = At(j);
      --m_count;
      return true;
    }
    return false;
  }

  std::vector<Entry> m_entries = std::vector<Entry>(1);
  size_t m_head = 0;
  size_t m_count = 0;
  size_t m_lost = 0;
};

}  // namespace tw
