/*
 * Hands out and takes back event records through a singly linked free list threaded through each
 * record's next field. Chunks are never returned before the pool itself goes.
 */
#include "tw_sdk/TWEventPool.h"

#include <new>

TWEventPool::TWEventPool() {
  m_chunks.reserve(8);
  Grow();
}

bool TWEventPool::Grow() {
  std::unique_ptr<TwEvent[]> chunk(new (std::nothrow) TwEvent[kChunk]);
  if (!chunk) return false;
  try {
    m_chunks.push_back(std::move(chunk));
  } catch (...) {
    return false;
  }
  TwEvent* events = m_chunks.back().get();
  for (int i = 0; i < kChunk; ++i) {
    events[i] = TwEvent{};
    events[i].next = m_free;
    m_free = &events[i];
  }
  return true;
}

TwEvent* TWEventPool::Get() {
  if (!m_free && !Grow()) return nullptr;
  TwEvent* event = m_free;
  // Read before the record is cleared below, or the rest of the free list would be lost.
  m_free = event->next;
  *event = TwEvent{};
  return event;
}

void TWEventPool::Release(TwEvent* event) {
  if (!event) return;
  event->next = m_free;
  m_free = event;
}
