// ug_event: one time-stamped event waiting in a module's event list.
//
// Events are taken from the master's EventPool and given back to it, so
// queueing an event on the audio thread costs no heap call. The payload
// fields that may carry a reference (parm2, data) are pointer-sized. The
// list links are intrusive; an event is in at most one list.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ug_base;

enum ug_event_type : int32_t {
  UET_STAT_CHANGE = 0,
  UET_SUSPEND = 1,
  UET_MIDI = 2,
  UET_RUN_FUNCTION = 3,
  UET_IO_FUNC = 4,
  UET_UI_NOTIFY = 5,
  UET_PROG_CHANGE = 6,
  UET_NOTE_ON = 7,
  UET_NOTE_OFF = 8,
  UET_NOTE_STEAL = 9,
  UET_PITCH_BEND = 10,
  UET_AFTERTOUCH = 11,
  UET_GLIDE_START = 12,
  UET_BEND_RANGE = 13,  // a channel's pitch bend range, in 1/128 semitone
  UET_DRUM_TRIGGER = 14,
  UET_MIDI_CONTROLLER = 15,
  // Among a note source's copies: a channel's program change and bank
  // select (the value in parm1, the channel in parm3), and a copy's note
  // that ended (to the master: the note's note-on sample in parm1, the copy
  // in parm2).
  UET_CHANNEL_PROGRAM = 16,
  UET_CHANNEL_BANK = 17,
  UET_NOTE_ENDED = 18,
  UET_DELAYED_STATE = 19,  // between the two halves of the feedback delay
  UET_PARAM_VALUE = 20,
  UET_TIMED_CALLBACK = 21,
};

// Payload of an event (texts of parameter values). It belongs to whoever
// made the event and outlives it: freeing an event never frees its data,
// so no heap call happens on the audio thread when events are used up.
class ug_event_data {
public:
  virtual ~ug_event_data() = default;
};

typedef void (ug_base::*ug_func)();

struct ug_event {
  uint32_t timeStamp = 0;
  // Where the event stands among the others for its sample, set when it is
  // queued (EventProcessor::AddEvent; see EventProcessor::TakenBefore):
  // sentAt is the first sample of the engine block the sender sent it in
  // (this event's own sample when it came from outside the walk), or, for
  // a late event, the sample it was meant for; senderRank is the sender's
  // place in the graph, 0 for events from outside the walk (the host's
  // MIDI, parameters and messages).
  uint32_t sentAt = 0;
  int16_t eventType = 0;
  // Meant for a sample of the engine block under way that the receiver had
  // already done when it came: timeStamp is that block's end, where it
  // acts, and sentAt the sample it was meant for (the engine block it was
  // sent in ends at timeStamp).
  bool late = false;
  int32_t parm1 = 0;
  intptr_t parm2 = 0;
  int32_t parm3 = 0;
  uint32_t senderRank = 0;
  ug_event_data* data = nullptr;
  ug_func callback = nullptr;  // UET_TIMED_CALLBACK
  // The link of the list the event waits in (EventList) at its first level.
  static constexpr int kListLevels = 8;
  ug_event* next = nullptr;
  // Whose the event is, in one word: its pool (null: allocated on the
  // heap), or, while it waits in a list with a height above 1, its tower
  // of links at the levels above (low bit set), which names the pool in
  // turn. Few events ever hold a tower, so the others pay no word for one.
  // Read and set through the functions below.
  uintptr_t owner = 0;

  class EventPool* Pool() const;
  struct EventTower* Tower() const;
  void SetPool(EventPool* p) { owner = reinterpret_cast<uintptr_t>(p); }
  // Links a tower (handed out by this event's pool) in, or takes it back
  // out, the pool again the owner; null when there was none.
  void SetTower(EventTower* t);
  EventTower* TakeTower();

  float parm3AsFloat() const;
};

// An event's links at the list levels above the first (EventList), and the
// pool it came from; while free, the first link holds the pool's next free
// tower.
struct EventTower {
  union {
    ug_event* skip[ug_event::kListLevels - 1];
    EventTower* nextFree;
  };
  EventPool* pool;
};

// Every instance holds tens of thousands of events, all written before
// audio starts: a word more an event is a page fault more every 512.
static_assert(sizeof(void*) != 8 || sizeof(ug_event) <= 72, "an event fits in 72 bytes");

inline EventTower* ug_event::Tower() const {
  return (owner & 1) ? reinterpret_cast<EventTower*>(owner - 1) : nullptr;
}
inline EventPool* ug_event::Pool() const {
  if (EventTower* t = Tower()) return t->pool;
  return reinterpret_cast<EventPool*>(owner);
}
inline void ug_event::SetTower(EventTower* t) { owner = reinterpret_cast<uintptr_t>(t) | 1; }
inline EventTower* ug_event::TakeTower() {
  EventTower* t = Tower();
  if (t) SetPool(t->pool);
  return t;
}

// Records of one kind made before audio starts and handed out one at a
// time: the memory of a record is first written when it is first handed
// out, so a store sized for the worst case costs pages only for the
// records that have been in use at once (the towers of the event lists:
// only lists that have been searched hold any). Build thread for Add, the
// store's thread for Take.
template <class T>
class FreshRecords {
public:
  void Add(int count) {
    if (count <= 0) return;
    m_chunks.push_back({std::make_unique_for_overwrite<Slot[]>(static_cast<size_t>(count)), count, 0});
  }
  // Storage for a record never handed out before, or null when none is left.
  T* Take() {
    for (; m_current < m_chunks.size(); ++m_current) {
      Chunk& c = m_chunks[m_current];
      if (c.used < c.count) return reinterpret_cast<T*>(&c.slots[c.used++]);
    }
    return nullptr;
  }

private:
  struct alignas(T) Slot {
    unsigned char bytes[sizeof(T)];
  };
  struct Chunk {
    std::unique_ptr<Slot[]> slots;
    int count = 0, used = 0;
  };
  std::vector<Chunk> m_chunks;
  size_t m_current = 0;
};

// A free list of events, all made (and written) before audio starts. It
// never grows: when it runs dry, Take answers null and the overflow is
// counted (the master reports it to the GUI side once). Beside the events,
// the pool keeps the towers of their list links (EventList: about a
// quarter of the events waiting in a list that has been searched need
// one), first written when first taken. Take, Give and the towers'
// functions are not thread-safe: the engine uses them from one thread at a
// time (the build thread before start, then the audio thread); the
// overflow count may be read from any thread.
class EventPool {
public:
  // Events in flight at once in one engine: host MIDI of a block, plug
  // states, notes and controller moves of every voice.
  static constexpr int kDefaultSize = 8192;
  // towers < 0: TowersFor(size).
  explicit EventPool(int size = kDefaultSize, int towers = -1);
  ~EventPool();
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;

  // Adds free events until the pool holds at least size in all, and towers
  // for them; events already handed out stay where they are. Build thread
  // (allocates).
  void Reserve(int size);
  // A free event, or null when none is left (counted).
  ug_event* Take();
  void Give(ug_event* e);
  // Requests that found the pool empty since it was made.
  long Overflows() const { return m_overflows.load(std::memory_order_relaxed); }
  int FreeCount() const { return m_free_count; }
  int Size() const { return m_size; }

  // A free tower, or null when none is left (the event is then linked at
  // the first level only: a cost, never a change of order).
  EventTower* TakeTower() {
    EventTower* t = m_free_tower;
    if (t)
      m_free_tower = t->nextFree;
    else if (!(t = m_fresh_towers.Take()))
      return nullptr;
    t->pool = this;
    ++m_towers_in_use;
    return t;
  }
  void GiveTower(EventTower* t) {
    t->nextFree = m_free_tower;
    m_free_tower = t;
    --m_towers_in_use;
  }
  int TowersInUse() const { return m_towers_in_use; }
  // Towers for a pool of size events: twice what the waiting events need
  // on average when every event of the pool waits.
  static constexpr int TowersFor(int size) { return size / 2; }

private:
  void AddTowers(int count);
  void AddChunk(int count);
  std::vector<std::unique_ptr<ug_event[]>> m_chunks;
  int m_size = 0;
  ug_event* m_free = nullptr;
  int m_free_count = 0;
  FreshRecords<EventTower> m_fresh_towers;
  EventTower* m_free_tower = nullptr;
  int m_towers_in_use = 0;
  std::atomic<long> m_overflows{0};
};

// New event from the pool (or the heap when pool is null); fields zeroed.
// Null when the pool is empty: the event is lost
// (AddEvent ignores a null event).
ug_event* NewEvent(EventPool* pool, uint32_t time, int32_t type, int32_t p1 = 0, intptr_t p2 = 0, int32_t p3 = 0,
                   ug_event_data* data = nullptr);
// Returns the event to where it came from (its data stays with its maker).
void FreeEvent(ug_event* e);
