// The plug list a module type registers, as a table a test states: one row
// per pin in stored order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/registry/ModuleRegistry.h"

namespace tw::test {

struct PlugRow {
  const char* name;
  int32_t direction;
  int32_t datatype;
  const char* def;
  const char* meta;
  int32_t flags;
  const char* help = nullptr;  // null: not compared
};

// Expects the type's plug list to be exactly the rows.
inline void ExpectPlugs(const Module_Info& info, const std::vector<PlugRow>& rows) {
  ASSERT_EQ(info.GetPlugCount(), static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const PlugRow& want = rows[i];
    const InterfaceObject* got = info.GetPlug(static_cast<int>(i));
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got->GetName(), want.name);
    EXPECT_EQ(got->GetDirection(), want.direction);
    EXPECT_EQ(got->datatype, want.datatype);
    EXPECT_EQ(got->GetDefault(), want.def);
    EXPECT_EQ(got->GetMetaData(), want.meta);
    EXPECT_EQ(got->flags, want.flags);
    if (want.help) {
      EXPECT_EQ(got->GetHelpText(), want.help);
    }
  }
}

}  // namespace tw::test
