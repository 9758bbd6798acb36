// EventList: the events waiting for one module (or the master), kept in
// one order, as a skip list whose nodes are the events themselves.
//
// Every event is linked at level 0 (ug_event::next), so a reader walks the
// list from First() in order. An event later than every waiting one (the
// common case: a steady stream, a sorted flood) is appended after one
// comparison with the last and linked at level 0 only; so is taking the
// first event, and dropping events met on a walk of the list: none of these
// needs a search. Any other event is placed by a search up the levels from
// the front and back down, about log d comparisons for a place d events
// from the front, so never much more than log n: a module's handler that
// queues an event a few samples ahead of thousands of waiting notes, a run
// that sends for samples another sender has already filled, many events of
// one sample. An event that goes a few places after the one placed last
// (a handler queueing an event a few samples ahead for each it handles,
// as a voice's gate does in a note flood) is linked there at the first
// level, with no search. Before a search the events appended since the
// last one are given their heights (each event once, so the cost per event
// stays constant): an event of height h is linked at levels 1 .. h - 1
// too, in a tower (ug_event::Tower()) taken from its pool while it waits,
// and each level holds about a quarter of the events of the one below. So
// only the lists that are searched hold towers, and of their events about
// a quarter; an event that finds no tower free (or has no pool) gets
// height 1.
//
// The order is the caller's: before(a, b) answers whether a goes before b,
// a strict weak order that the waiting events keep. An event goes after
// every waiting event it does not go before, so events of equal rank stay
// in the order they came, as a walk from the front would place them.
//
// Heights come from a pseudo-random sequence of the list's own, so the same
// events make the same list on every run; they change only the cost, never
// the order. The links live in the events and their towers, which come
// from the master's pool, so nothing here allocates. Audio thread (or the
// build thread before start).
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "engine/graph/ug_event.h"

class EventList {
public:
  static constexpr int kLevels = ug_event::kListLevels;

  EventList() = default;
  ~EventList() { Clear(); }
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  // The first waiting event, or null; the others follow it by next.
  ug_event* First() const { return m_first[0]; }
  bool Empty() const { return m_first[0] == nullptr; }

  // Queues e after every waiting event that it does not go before.
  template <class Before>
  void Insert(ug_event* e, Before&& before) {
    assert(!e->Tower() && "an event leaves a list with its tower given back");
    if (ug_event* const last = m_last[0]; !last || !before(e, last)) {
      e->next = nullptr;
      (last ? last->next : m_first[0]) = e;
      m_last[0] = e;
      return;
    }
    Place(e, before);
  }

  // Takes the first waiting event out of the list (null when none waits).
  ug_event* TakeFirst() {
    ug_event* e = m_first[0];
    if (!e) return nullptr;
    if (!(m_first[0] = e->next)) m_last[0] = nullptr;
    // Only an event with a tower is linked above the first level.
    if (e->Tower()) {
      for (int level = 1; level < kLevels && m_first[level] == e; ++level)
        if (!(m_first[level] = Next(e, level))) m_last[level] = nullptr;
      GiveTower(e);
    }
    if (e == m_indexed) m_indexed = nullptr;
    if (e == m_placed) m_placed = nullptr;
    e->next = nullptr;
    return e;
  }

  // Walks the list in order and gives back (FreeEvent) every event that
  // drop answers true for; drop must leave the list alone.
  template <class Drop>
  void DiscardIf(Drop&& drop) {
    // At each level, the last event kept so far (null: none).
    ug_event* kept[kLevels] = {};
    for (ug_event* e = m_first[0]; e;) {
      ug_event* const next = e->next;
      const bool gone = drop(e);
      // e is linked at a level when the last kept event there links to it.
      for (int level = 0; level < kLevels; ++level) {
        ug_event*& slot = Link(kept[level], level);
        if (slot != e) break;
        if (gone) {
          slot = Link(e, level);
          if (m_last[level] == e) m_last[level] = kept[level];
        } else {
          kept[level] = e;
        }
      }
      if (gone) {
        if (e == m_indexed) m_indexed = kept[0];
        if (e == m_placed) m_placed = nullptr;
        GiveTower(e);
        FreeEvent(e);
      }
      e = next;
    }
  }

  // Gives back every waiting event.
  void Clear() {
    while (ug_event* e = m_first[0]) {
      m_first[0] = e->next;
      GiveTower(e);
      FreeEvent(e);
    }
    for (int level = 0; level < kLevels; ++level) m_first[level] = m_last[level] = nullptr;
    m_indexed = nullptr;
    m_placed = nullptr;
  }

private:
  // Links e in after the last event it does not go before, which lies
  // before the last event; apart from Insert, so that the common append
  // keeps a small frame.
  template <class Before>
  __attribute__((noinline)) void Place(ug_event* e, Before& before) {
    // Near the event placed last (a handler queueing one event for each it
    // handles, a few samples ahead): a few steps at the first level, and e
    // is linked there only. Every few such events one is searched for, so
    // that it gets its height and no long stretch of the list lies at the
    // first level only (a search across it stays about log n).
    if (ug_event* at = m_placed; at && m_near_run < kNearRun && !before(e, at)) {
      for (int step = 0; step < kNearSteps; ++step) {
        ug_event* const next = at->next;  // never null: e goes before the last
        if (before(e, next)) {
          e->next = next;
          at->next = e;
          m_placed = e;
          ++m_near_run;
          return;
        }
        at = next;
      }
    }
    m_placed = e;
    m_near_run = 0;
    if (m_indexed != m_last[0]) IndexTail();
    const int height = TowerFor(e);
    // Up from the front, through the levels whose first event e does not go
    // before (the first events of higher levels lie further on), then down
    // from the highest of them: about log d comparisons for a place d
    // events from the front, such as an event a handler queues a few
    // samples ahead of many that wait.
    int top = -1;
    while (top + 1 < kLevels && m_first[top + 1] && !before(e, m_first[top + 1])) ++top;
    // At each level up to top, the last event e does not go before; above
    // it, e goes first.
    ug_event* after[kLevels];
    ug_event* at = top >= 0 ? m_first[top] : nullptr;
    // An event e is known to go before (or null): the walk at each level
    // stops there without comparing.
    ug_event* bound = top + 1 < kLevels ? m_first[top + 1] : nullptr;
    for (int level = top; level >= 0; --level) {
      for (ug_event* next = Next(at, level); next != bound && !before(e, next); next = Next(at, level)) at = next;
      after[level] = at;
      bound = Next(at, level);
    }
    for (int level = 0; level < height; ++level) {
      ug_event*& slot = level <= top ? Next(after[level], level) : m_first[level];
      Next(e, level) = slot;
      if (!slot) m_last[level] = e;
      slot = e;
    }
  }

  // Gives the events after m_indexed their heights, in list order: each is
  // linked after the last event of each level it reaches.
  void IndexTail() {
    for (ug_event* e = m_indexed ? m_indexed->next : m_first[0]; e; e = e->next) {
      const int height = TowerFor(e);
      for (int level = 1; level < height; ++level) {
        e->Tower()->skip[level - 1] = nullptr;
        Link(m_last[level], level) = e;
        m_last[level] = e;
      }
    }
    m_indexed = m_last[0];
  }
  // Draws e's height; one above 1 takes a tower for e, and an event that
  // finds none stays at height 1.
  int TowerFor(ug_event* e) {
    const int height = NewHeight();
    if (height == 1) return 1;
    EventPool* const pool = e->Pool();
    EventTower* const tower = pool ? pool->TakeTower() : nullptr;
    if (!tower) return 1;
    e->SetTower(tower);
    return height;
  }
  // e's link at a level; for null, the list's own (its first event there).
  ug_event*& Link(ug_event* e, int level) { return e ? Next(e, level) : m_first[level]; }
  static ug_event*& Next(ug_event* e, int level) { return level == 0 ? e->next : e->Tower()->skip[level - 1]; }
  // An event leaving the list gives its tower back.
  static void GiveTower(ug_event* e) {
    if (EventTower* t = e->TakeTower()) t->pool->GiveTower(t);
  }
  // 1 .. kLevels, each height above the first a quarter as likely as the
  // one below (two more low zero bits of a xorshift sequence).
  int NewHeight() {
    uint32_t x = m_seed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_seed = x;
    const int height = 1 + std::countr_zero(x) / 2;
    return height < kLevels ? height : kLevels;
  }

  ug_event* m_first[kLevels] = {};
  ug_event* m_last[kLevels] = {};
  // The last event that has its height (linked at every level it reaches);
  // those before it have theirs, those after it (appended since the last
  // search) are linked at level 0 only. Null: none has.
  ug_event* m_indexed = nullptr;
  // The event placed last by a search or near it, while it waits (null: none).
  ug_event* m_placed = nullptr;
  int m_near_run = 0;  // events placed near it since the last search
  static constexpr int kNearSteps = 8, kNearRun = 3;
  uint32_t m_seed = 0x9E3779B9u;
};
