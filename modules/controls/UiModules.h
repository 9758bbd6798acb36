// Registration of the modules that compute on the GUI thread (converters,
// fans, steppers, the system command): their document classes by class
// name and as the document factories of their module types.
//
// Threads: library load / GUI thread, before projects are read. Safe to
// call more than once.
#pragma once

#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CObject.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

namespace tw {

void RegisterUiModules();

// Registers T by class name and binds it as the document factory of the
// module type with that id.
template <class T>
void RegisterUiModule(const char* id, const CRuntimeClass* cls) {
  CRuntimeClass::RegisterClass(cls);
  ModuleRegistry::Instance().BindFactories(id, &MakeDocument<T>, nullptr);
}

}  // namespace tw
