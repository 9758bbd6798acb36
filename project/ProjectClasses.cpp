/*
 * Fills the class library's and the module registry's tables at start-up. The runtime classes go
 * in first, then the factory for plain modules, then the built-in module types.
 */
#include "project/ProjectClasses.h"

#include "engine/registry/BuiltInModules.h"
#include "engine/registry/ModuleRegistry.h"
#include "project/CDocOb.h"
#include "project/CPlug2.h"
#include "project/CPlugFeature.h"
#include "project/CPlugNameable.h"
#include "project/CUG.h"

namespace tw {
namespace {
CDocOb* MakePlainModule(Module_Info* type) { return new CUG(type); }
}  // namespace

void RegisterProjectClasses() {
  // The table decides which classes are registered here; a new persistent class belongs in it
  // unless its own area registers it.
  static const CRuntimeClass* const kClasses[] = {
      RUNTIME_CLASS(CDocOb),        RUNTIME_CLASS(CUG),           RUNTIME_CLASS(CPlug2),
      RUNTIME_CLASS(CPlugNameable), RUNTIME_CLASS(CPlugIO2),      RUNTIME_CLASS(CPlugControled),
      RUNTIME_CLASS(CPlugFeature),  RUNTIME_CLASS(CPlugFeature2), RUNTIME_CLASS(CPlugFeature3),
      RUNTIME_CLASS(CPlugFeature4), RUNTIME_CLASS(CPlugGui),
  };
  for (const CRuntimeClass* cls : kClasses) CRuntimeClass::RegisterClass(cls);
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.SetPlainDocumentFactory(&MakePlainModule);
  RegisterBuiltInModules();
}

}  // namespace tw
