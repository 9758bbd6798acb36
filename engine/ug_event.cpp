/*
 * Recycles event records through a linked free list that grows by whole chunks. NewEvent fills a
 * record, and FreeEvent uses its pool pointer to send it back to that pool or, when null, to
 * delete it.
 */
#include "engine/ug_event.h"

#include <cstring>

float ug_event::parm3AsFloat() const {
  float f;
  std::memcpy(&f, &parm3, sizeof f);
  return f;
}

EventPool::EventPool(int initial) { AddChunk(initial > 0 ? initial : 64); }

EventPool::~EventPool() {
  for (ug_event* c : m_chunks) delete[] c;
}

void EventPool::AddChunk(int n) {
  ug_event* chunk = new ug_event[n];
  m_chunks.push_back(chunk);
  for (int i = 0; i < n; ++i) {
    chunk[i].pool = this;
    chunk[i].next = m_free;
    m_free = &chunk[i];
  }
  m_free_count += n;
}

ug_event* EventPool::Take() {
  // An empty list first grows by 1024 records, so this take allocates.
  if (!m_free) {
    ++m_grows;
    AddChunk(1024);
  }
  ug_event* e = m_free;
  m_free = e->next;
  --m_free_count;
  return e;
}

void EventPool::Give(ug_event* e) {
  e->next = m_free;
  m_free = e;
  ++m_free_count;
}

ug_event* NewEvent(EventPool* pool, uint32_t time, int32_t type, int32_t p1, intptr_t p2, int32_t p3,
                   ug_event_data* data) {
  ug_event* e = pool ? pool->Take() : new ug_event;
  e->timeStamp = time;
  e->eventType = type;
  e->parm1 = p1;
  e->parm2 = p2;
  e->parm3 = p3;
  e->data = data;
  e->callback = nullptr;
  e->next = nullptr;
  e->pool = pool;
  return e;
}

void FreeEvent(ug_event* e) {
  // The event owns its data, which must go before the record is reused.
  delete e->data;
  e->data = nullptr;
  if (e->pool)
    e->pool->Give(e);
  else
    delete e;
}
