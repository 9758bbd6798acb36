/*
 * Connects document classes to the two registries: the runtime class registry, which knows them by
 * class, and the module registry, which binds a module type name to a function that makes the
 * document. Old graphic classes, control groups and control objects are added through their own
 * registration functions, called in the same pass.
 */
#include "project/app/doc/SmallDocuments.h"

#include "engine/registry/ModuleRegistry.h"
#include "project/app/doc/CControl.h"
#include "project/app/doc/CControlPlugs.h"
#include "project/app/doc/panel/CGraphicObject.h"
#include "project/app/doc/panel/CPanelBox2.h"
#include "project/app/doc/panel/CPortal.h"
#include "project/app/doc/panel/CTabBox.h"
#include "project/app/doc/CUG2.h"
#include "project/app/doc/CUG_with_patches.h"
#include "project/app/doc/panel/ControlGroupOb.h"
#include "project/app/doc/panel/ControlOb.h"

namespace tw {
namespace {
// Each instantiation has the same signature, so its address can be handed to BindFactories
// whatever class it makes.
template <class T>
CDocOb* Make(Module_Info* type) {
  return new T(type);
}
}  // namespace

void RegisterSmallDocumentClasses() {
  for (const CRuntimeClass* cls :
       {RUNTIME_CLASS(CPanelBox2), RUNTIME_CLASS(CPortal), RUNTIME_CLASS(CTabBox), RUNTIME_CLASS(CUG2),
        RUNTIME_CLASS(CControlPlugs), RUNTIME_CLASS(CControl), RUNTIME_CLASS(CUG_with_patches)})
    CRuntimeClass::RegisterClass(cls);
  RegisterOldGraphicClasses();
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories("Panel Group", &Make<CPanelBox2>, nullptr);
  registry.BindFactories("Sub Panel", &Make<CPortal>, nullptr);
  registry.BindFactories("Paged Group", &Make<CTabBox>, nullptr);
  registry.BindFactories("Control Plugs", &Make<CControlPlugs>, nullptr);
  RegisterControlGroupClasses();
  RegisterControlObClasses();
}
}  // namespace tw
