// ValueNews: the latest value the engine gave a document value on its own
// (a MIDI controller, or a host value the engine applied), kept in one slot
// that each new value overwrites: nothing queues, so nothing overflows, and
// the document takes in exactly the last value whenever it looks.
//
// A value is its bits (a float's or an integer's), the program slot it
// was given in, the generation of the document's value the engine had last
// applied when it took it (so the document can tell news made before its
// own later change from news made after it), a flag saying the value came
// from the host, and its position 0..1 as the host reads it.
//
// One writer (the audio thread of the engine that runs; engines follow one
// another behind the plug-in's processing gate), any number of readers.
// Publish and Read neither lock nor allocate; Read gets a consistent copy
// (a sequence count, odd while a value is being written, guards it).
#pragma once

#include <atomic>
#include <cstdint>

namespace tw {

class ValueNews {
public:
  struct Value {
    int32_t bits = 0;
    int32_t slot = 0;
    uint32_t generation = 0;
    bool fromHost = false;
    float position = 0.0f;
  };

  // Counts every value published by any slot of the process: a reader
  // that saw the same count before has no news to look for. Any thread.
  static uint64_t Epoch() { return EpochCounter().load(std::memory_order_acquire); }

  // Audio thread.
  void Publish(const Value& v) {
    const uint32_t s = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_bits.store(v.bits, std::memory_order_relaxed);
    m_slot.store(v.slot, std::memory_order_relaxed);
    m_generation.store(v.generation, std::memory_order_relaxed);
    m_fromHost.store(v.fromHost, std::memory_order_relaxed);
    m_position.store(v.position, std::memory_order_relaxed);
    m_sequence.store(s + 2, std::memory_order_release);
    EpochCounter().fetch_add(1, std::memory_order_acq_rel);
  }

  // The count of values published so far (twice the number: odd while one
  // is being written). Any thread.
  uint32_t Sequence() const { return m_sequence.load(std::memory_order_acquire); }
  // The latest value's position 0..1. Any thread.
  float Position() const { return m_position.load(std::memory_order_acquire); }

  // The latest value when one was published since `seen` (a Sequence the
  // reader took before), which then becomes this value's sequence; false
  // when there is none. Any thread.
  bool Read(uint32_t& seen, Value& out) const {
    for (;;) {
      const uint32_t s1 = m_sequence.load(std::memory_order_acquire);
      if (s1 == seen) return false;
      if (s1 & 1u) continue;  // a value is being written: it is short
      out.bits = m_bits.load(std::memory_order_relaxed);
      out.slot = m_slot.load(std::memory_order_relaxed);
      out.generation = m_generation.load(std::memory_order_relaxed);
      out.fromHost = m_fromHost.load(std::memory_order_relaxed);
      out.position = m_position.load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (m_sequence.load(std::memory_order_relaxed) != s1) continue;
      seen = s1;
      return true;
    }
  }

private:
  static std::atomic<uint64_t>& EpochCounter() {
    static std::atomic<uint64_t> epoch{0};
    return epoch;
  }
  std::atomic<uint32_t> m_sequence{0};
  std::atomic<int32_t> m_bits{0};
  std::atomic<int32_t> m_slot{0};
  std::atomic<uint32_t> m_generation{0};
  std::atomic<bool> m_fromHost{false};
  std::atomic<float> m_position{0.0f};
};

}  // namespace tw
