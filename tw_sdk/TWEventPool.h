// Fixed-size records for the pending events of an SDK 1 module.
//
// The pool is filled when the module is made and grows by a whole chunk only
// when every record is in use, so once a project has run a while the audio
// thread takes and returns records without touching the heap.
#pragma once

#include "tw_sdk/TWAddOn.h"

#include <memory>
#include <vector>

class TWEventPool {
public:
  static constexpr int kChunk = 64;

  TWEventPool();
  TWEventPool(const TWEventPool&) = delete;
  TWEventPool& operator=(const TWEventPool&) = delete;

  // A cleared record, or null when memory ran out. Real-time safe unless the
  // pool has to grow.
  TwEvent* Get();
  // Gives a record back (real-time safe).
  void Release(TwEvent* event);

private:
  bool Grow();

  std::vector<std::unique_ptr<TwEvent[]>> m_chunks;
  TwEvent* m_free = nullptr;
};
