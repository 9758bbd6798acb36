// Change notification on the document side.
//
// Everything that others watch (document objects, pins, parameters, panel
// controls) is a Notifier: it keeps a list of Notifiable listeners and tells
// each of them, synchronously and on the caller's thread, when something
// about it changed: an integer code (NC_...) and one pointer-sized datum.
// The end of an object's life travels the same way: before it goes, its
// listeners are told so and remove themselves.
//
// The list is ordered by insertion and may hold a listener twice (it is then
// called twice and must be removed twice). It does not own its listeners.
//
// Notify walks the live list. A listener may remove itself or any other
// listener during its call: the walk steps over removed nodes and never
// touches freed memory. Listeners appended during the walk are reached when
// the walk has not yet passed the last listener.
// NotifySafe walks a snapshot and calls only listeners still in the live
// list, so listeners added meanwhile are not called.
//
// DetachAll and the Notifier2 destructor tell the head listener again and
// again until the list is empty. Every listener of the system removes itself
// when told, but one that does not would be called for ever; such a
// listener is removed by force after its call (and reported on stderr), and
// the rounds are bounded, so the loop always ends.
//
// Thread: GUI thread only; nothing here is locked. The engine never calls a
// Notifier.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

class CDocOb;
class Notifier;

// Notification codes.
enum : int32_t {
  NC_CHILD_CHANGED = 7,
  NC_DESTROYED = 8,
  NC_SELECTION = 9,
  NC_TITLE = 10,
  NC_PLUGS_CHANGED = 14,
  NC_GOING_AWAY = 16,
  NC_CHILD_ADDED = 17,
  NC_DISABLED = 19,
  NC_SKIN = 20,
  NC_PROGRAMS = 28,
  NC_VALUE_CHANGED = 31,
  NC_MIDI_CONTROLLER_ID = 32,
  NC_MIDI_NRPN = 33,
  NC_RECT = 35,
  NC_HIGHLIGHT = 36,
  NC_LIST_CHANGED = 37,
  NC_ENABLED_CHANGED = 38,
  NC_SPARE_FLAG = 44,
};

class Notifiable {
public:
  // Does not leave the lists the listener is in: a listener removes itself
  // from every Notifier it watches (on NC_DESTROYED, NC_GOING_AWAY, or in its
  // own destructor).
  virtual ~Notifiable() = default;
  virtual void OnNotify(Notifier* sender, int32_t code, intptr_t data) = 0;
};

class Notifier {
public:
  Notifier() = default;
  // Frees the list without telling anybody.
  virtual ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  void AddListener(Notifiable* listener);
  // Removes the first occurrence; false when absent.
  bool RemoveListener(Notifiable* listener);
  bool HasListener(const Notifiable* listener) const;
  int32_t GetListenerCount() const { return static_cast<int32_t>(m_listeners.size()); }

  void Notify(int32_t code, intptr_t data);
  void NotifySafe(int32_t code, intptr_t data);

  // Tells the head listener (code, 0) until the list is empty. Returns the
  // number of listeners that had to be removed by force (0 when all behaved).
  int32_t DetachAll(int32_t code);

protected:
  // Drops every listener without telling them.
  void ClearListeners();

private:
  using List = std::list<Notifiable*>;
  List m_listeners;
  // The "next node" of each walk in progress, moved on when its node goes.
  std::vector<List::iterator*> m_walks;
};

// A Notifier whose destructor first empties its list by telling the head
// listener NC_DESTROYED until none is left (bounded as DetachAll is).
class Notifier2 : public Notifier {
public:
  ~Notifier2() override;
};

// Hands each document object of a container to an operation.
class NodeVisitor {
public:
  virtual ~NodeVisitor() = default;
  virtual void Visit(CDocOb* object) { (void)object; }
};
