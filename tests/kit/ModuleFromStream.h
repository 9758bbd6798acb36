// A module written by the kit's project writer and read back as a loaded
// document object of class T: the whole stream must be read, and the object
// is initialised as loaded. Null when the stream holds another class.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/FileVersion.h"
#include "tests/kit/ProjectStreamWriter.h"

namespace tw::kit {

template <class T>
std::unique_ptr<T> ReadModuleFromStream(const ModuleSpec& spec, int32_t version) {
  ProjectStreamWriter w(version);
  w.WriteModule(spec);
  std::vector<uint8_t> bytes = w.Bytes();
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  tw::ScopedArchiveVersion scope(version);
  CObject* ob = ar.ReadNewObject(nullptr);
  EXPECT_EQ(file.GetPosition(), bytes.size()) << "the stream was not read to its end";
  auto* t = dynamic_cast<T*>(ob);
  if (!t) delete ob;
  if (t) t->Init(true);
  return std::unique_ptr<T>(t);
}

}  // namespace tw::kit
