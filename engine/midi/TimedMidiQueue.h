// TimedMidiQueue: a fixed-capacity queue of MIDI messages kept in time
// order, for modules that hold MIDI until the piece holding its sample runs.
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
// Real-time: no allocation; Push moves only the queued messages later than
// the new one (none when messages come in order).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/master/SampleClock.h"

namespace tw {

template <size_t N>
class TimedMidiQueue {
  static_assert(N > 0, "a queue holds at least one message");

public:
  struct Entry {
    uint32_t time = 0;
    int32_t message = 0;
  };

  // Queues the message in time order; false when the queue is full (the
  // new message is not taken, the queued ones keep their place).
  bool Push(uint32_t time, int32_t message) {
    if (m_count == N) return false;
    size_t i = m_count;
    for (; i > 0 && ClockBefore(time, At(i - 1).time); --i) At(i) = At(i - 1);
    At(i) = Entry{time, message};
    ++m_count;
    return true;
  }

  bool Empty() const { return m_count == 0; }
  size_t Size() const { return m_count; }
  static constexpr size_t Capacity() { return N; }
  // The earliest message; the queue must not be empty.
  const Entry& Front() const { return m_entries[m_head]; }
  void Pop() {
    if (m_count == 0) return;
    m_head = (m_head + 1) % N;
    --m_count;
  }
  void Clear() { m_head = m_count = 0; }

private:
  Entry& At(size_t i) { return m_entries[(m_head + i) % N]; }

  std::array<Entry, N> m_entries{};
  size_t m_head = 0;
  size_t m_count = 0;
};

}  // namespace tw
