/*
 * Keeps one factory per id and makes objects from them on request.
 */
#include "engine/patchmem/PersistenceRegistry.h"

namespace tw {

PersistanceRegistry& PersistanceRegistry::Instance() {
  // Built on the first call, so registration code can run at any point during start-up.
  static PersistanceRegistry registry;
  return registry;
}

bool PersistanceRegistry::Add(int32_t id, std::unique_ptr<PersistanceRegister_base> factory) {
  if (!factory) return false;
  return m_factories.emplace(id, std::move(factory)).second;
}

persistent_object* PersistanceRegistry::Create(int32_t id) const {
  auto it = m_factories.find(id);
  return it == m_factories.end() ? nullptr : it->second->Create();
}

}  // namespace tw
