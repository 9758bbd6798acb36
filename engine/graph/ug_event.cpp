/*
 * Supplies event records from a free list filled ahead of time, or from the heap when no pool is
 * given. NewEvent stamps each record with its pool, and FreeEvent reads that stamp to choose
 * between Give and delete. The next field links free records here and waiting ones in an event
 * list, so an event must be out of its list before it is freed.
 */
#include "engine/graph/ug_event.h"

#include <cstring>

float ug_event::parm3AsFloat() const {
  float f;
  std::memcpy(&f, &parm3, sizeof f);
  return f;
}

EventPool::EventPool(int size, int towers) {
  AddChunk(size > 0 ? size : 64);
  AddTowers(towers < 0 ? TowersFor(m_size) : towers);
}

// The events are written (linked up) now, so the audio thread never meets
// a page of them for the first time.
void EventPool::AddChunk(int count) {
  auto events = std::make_unique<ug_event[]>(static_cast<size_t>(count));
  // Linking from the back leaves the first element at the head, so Take walks a fresh chunk in
  // memory order.
  for (int i = count - 1; i >= 0; --i) {
    events[i].SetPool(this);
    events[i].next = m_free;
    m_free = &events[i];
  }
  m_chunks.push_back(std::move(events));
  m_free_count += count;
  m_size += count;
}

void EventPool::AddTowers(int count) { m_fresh_towers.Add(count); }

void EventPool::Reserve(int size) {
  if (size <= m_size) return;
  // Must precede AddChunk, which raises m_size: growing from 100 to 300 adds 150 - 50 = 100
  // towers.
  AddTowers(TowersFor(size) - TowersFor(m_size));
  AddChunk(size - m_size);
}

EventPool::~EventPool() = default;

ug_event* EventPool::Take() {
  if (!m_free) {
    m_overflows.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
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
  if (!e) return nullptr;
  e->timeStamp = time;
  e->eventType = static_cast<int16_t>(type);
  e->parm1 = p1;
  e->parm2 = p2;
  e->parm3 = p3;
  e->data = data;
  e->callback = nullptr;
  e->next = nullptr;
  e->SetPool(pool);
  return e;
}

void FreeEvent(ug_event* e) {
  e->data = nullptr;
  if (EventPool* pool = e->Pool())
    pool->Give(e);
  else
    delete e;
}
