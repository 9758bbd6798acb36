// Ownership of the objects a project stream creates.
//
// The project stream names each object once in full and refers back to it
// afterwards, in whatever order its writer met it. An object is often met
// first where it is only linked (a pin's IO partner, a wire in a pin's wire
// list) and only later in the list of its owner, which then holds a
// back-reference. So "fresh where owned" cannot be the rule; the rule is
// "owned exactly once":
//
//   ReadOwnedObject   an owner takes the object: fresh or met before, but
//                     a back-reference only to an orphan (met first as a
//                     link), never one that another owner already took or
//                     that its reader owns outright (a skin's images), nor
//                     an owner whose own read encloses this one (Reading)
//                     (all badIndex: it would be deleted twice);
//   ReadLinkedObject  a link that does not own: an object met here for the
//                     first time waits as an orphan until an owner takes it.
//
// A ProjectLoadScope around the whole read keeps the books. When it ends,
// orphans that no owner took are deleted (a damaged or hostile stream must
// not leak them), so whoever reads the top-level object must Claim it.
// An orphan pin goes without its wires (they belong to a container); a
// class that links to pins checks at the end of its load that they were
// claimed (IsClaimed), since orphans are deleted when the scope ends.
// Without a scope the strict rules apply: owners take only fresh objects
// and links only objects met before.
//
// The scope also carries the document services of the project being read:
// objects not yet attached to their root reach them through it
// (tw::DocumentServices, CDocOb.h) while the read runs on this thread.
//
// Threads: GUI thread (project loading).
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/classlib/CArchive.h"

class CPlug2;

namespace tw {

class IWire;

class IDocumentServices;

class ProjectLoadScope {
public:
  explicit ProjectLoadScope(CArchive& ar, IDocumentServices* services = nullptr);
  // Deletes the orphans nobody took, newest first.
  ~ProjectLoadScope();
  ProjectLoadScope(const ProjectLoadScope&) = delete;
  ProjectLoadScope& operator=(const ProjectLoadScope&) = delete;

  // Marks obj as owned; throws CArchiveException(badIndex) when it already
  // is.
  void Claim(CObject* obj);
  bool IsClaimed(const CObject* obj) const { return m_claimed.count(obj) != 0; }
  int CountOrphans() const;
  // Takes an object its owner has finished with (an old form converted
  // into a new object, or an object of a class the owner drops). It is
  // deleted when the scope ends, after the orphans: later records of the
  // stream may still refer back to it, so it must outlive the read.
  void DeleteWhenDone(CObject* obj);

  // Marks an owner of other objects (a container) as being read while it
  // lives: nothing read inside it may own it (ReadOwnedObject refuses).
  class Reading {
  public:
    Reading(CArchive& ar, const CObject* owner);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

  private:
    ProjectLoadScope* m_scope;
  };
  bool IsBeingRead(const CObject* obj) const;

  // Pins and wires keep pointers to each other from the moment they are
  // read, whether or not the other side lists them back, and a failed or
  // damaged read frees them in any order. So each pin and wire read under
  // a scope is noted, and while the scope lives one going away is taken
  // out of the others: a pin from the ends of every noted wire, a wire
  // from the list of every noted pin. Called by their destructors.
  void NotePin(CPlug2* pin) { m_pins.insert(pin); }
  void NoteWire(IWire* wire) { m_wires.insert(wire); }
  static void PinGone(CPlug2* pin);
  static void WireGone(IWire* wire);

  // What the load mended in the project's structure (pins added from their
  // module type's table, pins and wires dropped), one line each, for the
  // reader to report once the load is done.
  void NoteRepair(std::string text) { m_repairs.push_back(std::move(text)); }
  const std::vector<std::string>& Repairs() const { return m_repairs; }

  static ProjectLoadScope* Find(const CArchive& ar);
  // The services of the innermost scope on this thread that has some, or
  // null.
  static IDocumentServices* CurrentServices();

private:
  friend CObject* ReadLinkedObject(CArchive& ar, const CRuntimeClass* expected);
  friend CObject* ReadOwnedObject(CArchive& ar, const CRuntimeClass* expected);
  void NoteLinked(CObject* obj);
  bool IsOrphan(const CObject* obj) const { return m_linked.count(obj) != 0; }

  CArchive& m_ar;
  IDocumentServices* m_services;
  ProjectLoadScope* m_outer;
  std::unordered_set<const CObject*> m_claimed;
  std::vector<CObject*> m_orphans;
  std::unordered_set<const CObject*> m_linked;  // the orphans, for lookup
  std::vector<CObject*> m_retired;
  std::vector<const CObject*> m_reading;
  std::unordered_set<CPlug2*> m_pins;
  std::unordered_set<IWire*> m_wires;
  std::vector<std::string> m_repairs;
};

// Deletes an object a load is done with; a pin goes without its wires
// (they belong to a container).
void DeleteLoadedObject(CObject* obj);

CObject* ReadOwnedObject(CArchive& ar, const CRuntimeClass* expected);
CObject* ReadLinkedObject(CArchive& ar, const CRuntimeClass* expected);

// The object-list form (a count, then each object), owned: on failure the
// objects this call took are deleted.
template <class T>
void ReadOwnedList(CArchive& ar, std::vector<T*>& out, const CRuntimeClass* expected) {
  const DWORD_PTR count = ar.ReadCount();
  std::vector<T*> read;
  read.reserve(count < CArchive::kReserveLimit ? count : CArchive::kReserveLimit);
  try {
    for (DWORD_PTR i = 0; i < count; ++i) read.push_back(static_cast<T*>(ReadOwnedObject(ar, expected)));
  } catch (...) {
    for (auto it = read.rbegin(); it != read.rend(); ++it) delete *it;
    throw;
  }
  out.insert(out.end(), read.begin(), read.end());
}

}  // namespace tw
