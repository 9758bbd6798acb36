#include "engine/graph/ug_event.h"

#include <cstring>
#include <new>

float ug_event::parm3AsFloat() const {
  float f;
  std::memcpy(&f, &parm3, sizeof f);
  return f;
}

EventPool::EventPool(int size, int towers) {
  // The events every engine uses are linked up (written) now; only the
  // flood reserve waits for its first use.
  m_size = size > 0 ? size : 64;
  m_first = std::make_unique<ug_event[]>(static_cast<size_t>(m_size));
  for (int i = m_size - 1; i >= 0; --i) {
    m_first[i].pool = this;
    m_first[i].next = m_free;
    m_free = &m_first[i];
  }
  m_free_count = m_size;
  AddTowers(towers < 0 ? TowersFor(m_size) : towers);
}

void EventPool::AddTowers(int count) {
  m_fresh_towers.Add(count);
  if (count > 0) m_tower_count += count;
}

void EventPool::Reserve(int size) {
  if (size <= m_size) return;
  m_fresh.Add(size - m_size);
  AddTowers(TowersFor(size) - TowersFor(m_size));
  m_size = size;
}

EventPool::~EventPool() = default;

ug_event* EventPool::Take() {
  if (ug_event* e = m_free) {
    m_free = e->next;
    --m_free_count;
    return e;
  }
  if (void* fresh = m_fresh.Take()) {
    ug_event* e = new (fresh) ug_event;
    e->pool = this;
    return e;
  }
  m_overflows.fetch_add(1, std::memory_order_relaxed);
  return nullptr;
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
  e->data = nullptr;
  if (e->pool)
    e->pool->Give(e);
  else
    delete e;
}
