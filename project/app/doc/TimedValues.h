// TimedValues: one number per program, each the newest write to it
// (tw::TimedCell: the document's half and the engine's), for the patch
// memory's float and list parameters.
//
// Indexing gives a reference that reads the newest write and, assigned,
// writes the document's half as a new write (a new ticket) with its
// position 0..1 for the host, which the owner computes. Values a project
// stored are written with ticket 0 (Store), older than any write.
//
// Threads: writes on the GUI thread or under the document's lock; reads
// anywhere (the DSP twin reads them on the audio thread and writes the
// engine's halves there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "engine/graph/WriteTimeline.h"

namespace tw {

template <class T>
class TimedValues {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, short>, "a float or a list value");

public:
  static uint64_t Bits(T v) {
    if constexpr (std::is_same_v<T, float>)
      return FloatBits(v);
    else
      return IntBits(v);
  }
  static T Of(uint64_t bits) {
    if constexpr (std::is_same_v<T, float>)
      return BitsFloat(bits);
    else
      return static_cast<T>(BitsInt(bits));
  }

  class Ref {
  public:
    Ref(TimedValues& owner, size_t i) : m_owner(owner), m_i(i) {}
    operator T() const { return m_owner.Get(m_i); }
    Ref& operator=(T v) {
      m_owner.Write(m_i, v, TakeTicket());
      return *this;
    }
    Ref& operator=(const Ref& other) { return *this = static_cast<T>(other); }

  private:
    TimedValues& m_owner;
    size_t m_i;
  };

  TimedValues(size_t n, std::function<float(T)> position)
      : m_cells(std::make_unique<TimedCell[]>(n)), m_size(n), m_position(std::move(position)) {}

  size_t size() const { return m_size; }
  Ref operator[](size_t i) { return Ref(*this, i); }
  T operator[](size_t i) const { return Get(i); }

  T Get(size_t i) const { return Of(m_cells[i].Read().bits); }
  TimedCell& Cell(size_t i) { return m_cells[i]; }
  const TimedCell& Cell(size_t i) const { return m_cells[i]; }
  TimedCell* Cells() { return m_cells.get(); }

  // The document's write of v with ticket (0: a stored value).
  void Write(size_t i, T v, uint64_t ticket) {
    m_cells[i].Document().Write({ticket, Bits(v), m_position ? m_position(v) : 0.0f});
  }
  void Store(size_t i, T v) { Write(i, v, 0); }
  // Every value of the document's half computes its position again (the
  // range or list changed, or it is known for the first time); the
  // tickets stay.
  void RefreshPositions() {
    if (!m_position) return;
    for (size_t i = 0; i < m_size; ++i) {
      TimedHalf::Value v = m_cells[i].Document().Read();
      v.position = m_position(Of(v.bits));
      m_cells[i].Document().Write(v);
    }
  }

private:
  std::unique_ptr<TimedCell[]> m_cells;
  size_t m_size;
  std::function<float(T)> m_position;
};

}  // namespace tw
