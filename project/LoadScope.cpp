#include "project/LoadScope.h"

#include <algorithm>

#include "project/CPlug2.h"

namespace tw {
namespace {
thread_local ProjectLoadScope* g_innermost = nullptr;

// True when the next object reference creates an object (its tag names a
// class, new or seen before) rather than referring back to one. The file
// is left where it was.
bool NextTagCreatesObject(CArchive& ar) {
  CFile* f = ar.GetFile();
  if (!f) return false;
  const ULONGLONG pos = f->GetPosition();
  uint8_t b[6] = {};
  bool creates = false;
  if (f->Read(b, 2) == 2) {
    const unsigned tag = b[0] | (b[1] << 8);
    if (tag == 0x7FFF) {
      creates = f->Read(b + 2, 4) == 4 && (b[5] & 0x80) != 0;
    } else {
      creates = (tag & 0x8000) != 0;  // 0xFFFF (a new class) included
    }
  }
  f->Seek(static_cast<LONGLONG>(pos), CFile::begin);
  return creates;
}
}  // namespace

ProjectLoadScope::ProjectLoadScope(CArchive& ar, IDocumentServices* services)
    : m_ar(ar), m_services(services), m_outer(g_innermost) {
  g_innermost = this;
}

ProjectLoadScope::~ProjectLoadScope() {
  // A pin lists only wires it is an end of: a damaged stream can list any
  // wire in any pin, and that wire would go (with its container, or as an
  // orphan below) without the pin hearing of it. Every wire still listed
  // is alive: one that went while the scope lived left the lists.
  for (CPlug2* p : m_pins) {
    std::vector<IWire*> foreign;
    for (IWire* w : p->GetLines())
      if (w->GetSourcePlug() != p && w->GetDestPlug() != p) foreign.push_back(w);
    for (IWire* w : foreign) p->DropLine(w);
  }
  // Deleting one orphan may not delete another (orphans own nothing that
  // is an orphan: owned objects were claimed), so a plain walk is safe.
  // The scope stays the innermost meanwhile, so pins and wires deleted
  // here leave the others (PinGone, WireGone).
  for (auto it = m_orphans.rbegin(); it != m_orphans.rend(); ++it) {
    if (m_claimed.count(*it)) continue;
    DeleteLoadedObject(*it);
  }
  for (auto it = m_retired.rbegin(); it != m_retired.rend(); ++it) DeleteLoadedObject(*it);
  g_innermost = m_outer;
}

void ProjectLoadScope::PinGone(CPlug2* pin) {
  for (ProjectLoadScope* s = g_innermost; s; s = s->m_outer) {
    s->m_pins.erase(pin);
    for (IWire* w : s->m_wires)
      if (w->GetSourcePlug() == pin || w->GetDestPlug() == pin) w->ForgetPlug(pin);
  }
}

void ProjectLoadScope::WireGone(IWire* wire) {
  for (ProjectLoadScope* s = g_innermost; s; s = s->m_outer) {
    s->m_wires.erase(wire);
    for (CPlug2* p : s->m_pins) p->DropLine(wire);
  }
}

void DeleteLoadedObject(CObject* obj) {
  // A pin's wires belong to its container: a pin nobody owns must not take
  // them along.
  if (auto* pin = dynamic_cast<CPlug2*>(obj)) pin->ForgetLines();
  delete obj;
}

ProjectLoadScope::Reading::Reading(CArchive& ar, const CObject* owner) : m_scope(Find(ar)) {
  if (m_scope) m_scope->m_reading.push_back(owner);
}

ProjectLoadScope::Reading::~Reading() {
  if (m_scope) m_scope->m_reading.pop_back();
}

bool ProjectLoadScope::IsBeingRead(const CObject* obj) const {
  return std::find(m_reading.begin(), m_reading.end(), obj) != m_reading.end();
}

void ProjectLoadScope::DeleteWhenDone(CObject* obj) {
  if (obj) m_retired.push_back(obj);
}

ProjectLoadScope* ProjectLoadScope::Find(const CArchive& ar) {
  for (ProjectLoadScope* s = g_innermost; s; s = s->m_outer) {
    if (&s->m_ar == &ar) return s;
  }
  return nullptr;
}

IDocumentServices* ProjectLoadScope::CurrentServices() {
  for (ProjectLoadScope* s = g_innermost; s; s = s->m_outer) {
    if (s->m_services) return s->m_services;
  }
  return nullptr;
}

void ProjectLoadScope::Claim(CObject* obj) {
  if (!obj) return;
  if (!m_claimed.insert(obj).second) AfxThrowArchiveException(CArchiveException::badIndex);
}

int ProjectLoadScope::CountOrphans() const {
  return static_cast<int>(
      std::count_if(m_orphans.begin(), m_orphans.end(), [this](CObject* o) { return !m_claimed.count(o); }));
}

void ProjectLoadScope::NoteLinked(CObject* obj) {
  if (!obj || m_claimed.count(obj)) return;
  m_orphans.push_back(obj);
  m_linked.insert(obj);
}

CObject* ReadOwnedObject(CArchive& ar, const CRuntimeClass* expected) {
  ProjectLoadScope* scope = ProjectLoadScope::Find(ar);
  if (!scope) return ar.ReadNewObject(expected);
  const bool creates = NextTagCreatesObject(ar);
  CObject* obj = ar.ReadObject(expected);
  // Owned twice, or owned by something read inside it (a container listing
  // itself, or the container it is read in, as its child): two deletes, or
  // one from inside its own destructor. A back-reference may only take an
  // orphan: any other object met before already has its owner (one that
  // read it as its own, such as a skin's image, keeps no claim here).
  if (obj && (scope->IsClaimed(obj) || scope->IsBeingRead(obj) || (!creates && !scope->IsOrphan(obj))))
    AfxThrowArchiveException(CArchiveException::badIndex);
  scope->Claim(obj);
  return obj;
}

CObject* ReadLinkedObject(CArchive& ar, const CRuntimeClass* expected) {
  ProjectLoadScope* scope = ProjectLoadScope::Find(ar);
  if (!scope) return ar.ReadReference(expected);
  // Only an object created here can be an orphan; a reference back to one
  // met before (even one still being read) belongs to whoever made it.
  const bool creates = NextTagCreatesObject(ar);
  CObject* obj = ar.ReadObject(expected);
  if (creates) scope->NoteLinked(obj);
  return obj;
}

}  // namespace tw
