// A registry with the control modules, and new document objects of a
// module type made as the editor makes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "project/ProjectClasses.h"

namespace tw::test {

class ControlDocumentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ModuleRegistry::ResetForTests();
    RegisterProjectClasses();
    RegisterModules();
  }
  void TearDown() override { ModuleRegistry::ResetForTests(); }
  // A new, initialised module of that type as T; null when it is not a T.
  template <class T>
  std::unique_ptr<T> Make(const char* type) {
    CDocOb* d = ModuleRegistry::Instance().CreateModule(CString(type));
    T* t = dynamic_cast<T*>(d);
    if (!t) delete d;
    if (t) t->Init(false);
    return std::unique_ptr<T>(t);
  }
};

}  // namespace tw::test
