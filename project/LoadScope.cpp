#include "project/LoadScope.h"

#include <algorithm>

namespace tw {
namespace {
thread_local ProjectLoadScope* g_innermost = nullptr;
}

ProjectLoadScope::ProjectLoadScope(CArchive& ar) : m_ar(ar), m_outer(g_innermost) { g_innermost = this; }

ProjectLoadScope::~ProjectLoadScope() {
  g_innermost = m_outer;
  // Deleting one orphan may not delete another (orphans own nothing that
  // is an orphan: owned objects were claimed), so a plain walk is safe.
  for (auto it = m_orphans.rbegin(); it != m_orphans.rend(); ++it) {
    if (!m_claimed.count(*it)) delete *it;
  }
}

ProjectLoadScope* ProjectLoadScope::Find(const CArchive& ar) {
  for (ProjectLoadScope* s = g_innermost; s; s = s->m_outer) {
    if (&s->m_ar == &ar) return s;
  }
  return nullptr;
}

void ProjectLoadScope::Claim(CObject* obj) {
  if (!obj) return;
  if (!m_claimed.insert(obj).second) AfxThrowArchiveException(CArchiveException::badIndex);
  m_seen.insert(obj);
}

int ProjectLoadScope::CountOrphans() const {
  return static_cast<int>(std::count_if(m_orphans.begin(), m_orphans.end(),
                                        [this](CObject* o) { return !m_claimed.count(o); }));
}

void ProjectLoadScope::NoteLinked(CObject* obj) {
  if (!obj || m_seen.count(obj)) return;
  m_seen.insert(obj);
  m_orphans.push_back(obj);
}

CObject* ReadOwnedObject(CArchive& ar, const CRuntimeClass* expected) {
  ProjectLoadScope* scope = ProjectLoadScope::Find(ar);
  if (!scope) return ar.ReadNewObject(expected);
  CObject* obj = ar.ReadObject(expected);
  if (obj && scope->IsClaimed(obj)) AfxThrowArchiveException(CArchiveException::badIndex);
  scope->Claim(obj);
  return obj;
}

CObject* ReadLinkedObject(CArchive& ar, const CRuntimeClass* expected) {
  ProjectLoadScope* scope = ProjectLoadScope::Find(ar);
  if (!scope) return ar.ReadReference(expected);
  CObject* obj = ar.ReadObject(expected);
  scope->NoteLinked(obj);
  return obj;
}

}  // namespace tw
