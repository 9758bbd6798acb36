// WriteTimeline: one order for every write to a value the host, MIDI or the
// editor can set, and the cells that keep each program's value by it.
//
// A write takes a ticket when it takes its place: a host call when it is
// made, a MIDI message when the engine takes it at its sample, a program
// change when it is given. Tickets come from one counter, so a later write
// has a larger ticket, whoever made it and on whatever thread. A value of
// a program keeps the write with the largest ticket (ticket 0: what the
// project stored, older than any write), and so does the current program.
// So the order in which the engine, the document and the host's threads
// happen to apply two writes does not matter: every view (what plays, what
// the host reads, a chunk, a rebuilt engine) takes the newest.
//
// A value has two writers at once: the document (its own edits, host calls
// on the plug-in's thread, chunks, under the document's lock) and the
// engine (MIDI, host values it applied, on the audio thread). Each writes a
// half of its own (TimedHalf: one writer, any number of readers, a
// sequence count guards a consistent copy), and a TimedCell reads the half
// with the newer ticket. A host value set off the plug-in's thread waits in
// a PendingHostWrite until the engine's next block or the document takes
// it, whichever comes first.
//
// Threads: any. Nothing here locks or allocates.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

namespace tw {

// The next ticket (never 0). Any thread.
uint64_t TakeTicket();

// A value as the host sees it: within 0..1, whatever range the parameter
// maps onto it (a meter may read past its scale); not a number gives 0.
inline float HostValue(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// One writer's latest value: its ticket, its bits (a double's, or an
// integer's), and its position 0..1 as the host reads it.
class TimedHalf {
public:
  struct Value {
    uint64_t ticket = 0;
    uint64_t bits = 0;
    float position = 0.0f;
  };

  // The half's one writer.
  void Write(const Value& v) {
    const uint32_t s = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_ticket.store(v.ticket, std::memory_order_relaxed);
    m_bits.store(v.bits, std::memory_order_relaxed);
    m_position.store(v.position, std::memory_order_relaxed);
    m_sequence.store(s + 2, std::memory_order_release);
  }

  // A consistent copy. Any thread.
  Value Read() const {
    for (;;) {
      const uint32_t s1 = m_sequence.load(std::memory_order_acquire);
      if (s1 & 1u) continue;  // being written: a few stores
      Value v;
      v.ticket = m_ticket.load(std::memory_order_relaxed);
      v.bits = m_bits.load(std::memory_order_relaxed);
      v.position = m_position.load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (m_sequence.load(std::memory_order_relaxed) == s1) return v;
    }
  }

private:
  std::atomic<uint32_t> m_sequence{0};
  std::atomic<float> m_position{0.0f};
  std::atomic<uint64_t> m_ticket{0};
  std::atomic<uint64_t> m_bits{0};
};

// One value of one program, written by the document and by the engine.
class TimedCell {
public:
  using Value = TimedHalf::Value;
  // The newest write. Any thread.
  Value Read() const {
    const Value d = m_document.Read();
    const Value e = m_engine.Read();
    return e.ticket > d.ticket ? e : d;
  }
  // The document's half (under the document's lock) and the engine's
  // (the audio thread of the engine that runs; engines follow one another).
  TimedHalf& Document() { return m_document; }
  TimedHalf& Engine() { return m_engine; }

private:
  TimedHalf m_document;
  TimedHalf m_engine;
};

// The bits of a number as a cell keeps them.
inline uint64_t DoubleBits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
inline double BitsDouble(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
inline uint64_t IntBits(int32_t v) { return static_cast<uint64_t>(static_cast<uint32_t>(v)); }
inline int32_t BitsInt(uint64_t b) { return static_cast<int32_t>(static_cast<uint32_t>(b)); }
inline uint64_t FloatBits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
inline float BitsFloat(uint64_t b) {
  const auto u = static_cast<uint32_t>(b);
  float v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// A host value set off the plug-in's thread: its ticket, the program slot
// current when it was set, and its position 0..1. It waits for the
// engine's next block, which takes it (exactly once); meanwhile the
// document may copy it into its cells (Peek), and while no block can run
// the document takes it. Set on any host thread (hosts set one parameter
// from one thread at a time; two threads at once take turns on a flag for
// a few stores), read on the audio thread or under the document's lock.
// No lock, no allocation.
class PendingHostWrite {
public:
  struct Value {
    uint64_t ticket = 0;
    int32_t slot = 0;
    float position = 0.0f;
  };

  void Set(const Value& v) {
    while (m_writing.exchange(true, std::memory_order_acquire)) {
    }
    m_value.Write({v.ticket, IntBits(v.slot), v.position});
    m_writing.store(false, std::memory_order_release);
  }

  // The waiting value, when there is one not taken yet.
  bool Peek(Value& out) const {
    out = Read();
    return out.ticket != 0 && out.ticket > m_taken.load(std::memory_order_acquire);
  }

  // The waiting value for the document: while blocks run, a copy (it stays
  // waiting for the engine's next block, which plays it as the same write,
  // with the same ticket); while none can run, taken (the next engine
  // starts from the cells).
  bool ForDocument(bool running, Value& out) { return running ? Peek(out) : Take(out); }

  // Takes the waiting value: true for exactly one taker of each value.
  bool Take(Value& out) {
    out = Read();
    if (out.ticket == 0) return false;
    uint64_t taken = m_taken.load(std::memory_order_acquire);
    while (taken < out.ticket)
      if (m_taken.compare_exchange_weak(taken, out.ticket, std::memory_order_acq_rel)) return true;
    return false;
  }

private:
  Value Read() const {
    const TimedHalf::Value v = m_value.Read();
    return {v.ticket, BitsInt(v.bits), v.position};
  }

  TimedHalf m_value;  // one writer at a time (m_writing)
  std::atomic<bool> m_writing{false};
  std::atomic<uint64_t> m_taken{0};
};

}  // namespace tw
