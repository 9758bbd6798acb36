/*
 * Keeps one process-wide table from class names to run-time class records, and answers kinship and
 * serialisability questions from those records. RegisterClass fills the table, FromName looks a
 * record up, and the static CreateObject joins that lookup to the record's factory. The map is
 * touched only under the registry's mutex.
 */
#include "platform/classlib/CObject.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/classlib/CArchive.h"

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFFu, nullptr, nullptr};

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, const CRuntimeClass*, std::less<>> byName;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  if (!base) return false;
  // The walk starts at this record, so a class counts as derived from itself. Records are matched
  // by address, not by name.
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
    if (c == base) return true;
  }
  return false;
}

bool CRuntimeClass::RegisterClass(const CRuntimeClass* cls) {
  if (!cls || !cls->m_lpszClassName) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The map copies the name but stores only a pointer to the record, so the record must outlive
  // its registration.
  auto [it, inserted] = r.byName.emplace(cls->m_lpszClassName, cls);
  return inserted || it->second == cls;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className) {
  if (!className) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byName.find(std::string_view(className));
  return it == r.byName.end() ? nullptr : it->second;
}

CObject* CRuntimeClass::CreateObject(const char* className) {
  // The lock is released when FromName returns, so the factory runs without it and may itself use
  // the registry.
  const CRuntimeClass* cls = FromName(className);
  return cls ? cls->CreateObject() : nullptr;
}

void CRuntimeClass::ResetRegistry() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.byName.clear();
}

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

bool CObject::IsSerializable() const { return GetRuntimeClass()->Schema() != 0xFFFFu; }
