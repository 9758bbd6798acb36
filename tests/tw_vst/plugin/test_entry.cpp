#include <gtest/gtest.h>

#include "tests/tw_vst/TwVstFixture.h"
#include "tw_vst/TwVstEntry.h"

namespace {

bool g_fail = false;
int g_loads = 0;
std::unique_ptr<tw::IVstProject> Load() {
  // Counted before the failure check, so a zero count proves the loader was never called.
  ++g_loads;
  if (g_fail) return nullptr;
  return std::make_unique<tw::test::FakeProject>();
}

VstIntPtr NoVersionHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

TEST(TwVstEntry, HostVersionAndLoadDecide) {
  EXPECT_EQ(tw::TwVstEntry(&NoVersionHost, &Load), nullptr);
  EXPECT_EQ(g_loads, 0) << "a host answering version 0 gets nothing";

  g_fail = true;
  EXPECT_EQ(tw::TwVstEntry(&tw::test::HostCallback, &Load), nullptr);
  g_fail = false;
  AEffect* e = tw::TwVstEntry(&tw::test::HostCallback, &Load);
  ASSERT_NE(e, nullptr) << "a failed call leaves nothing behind for the next";
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->uniqueID, 0x61622020);
  // Closing ends the effect's life, so e is not read after this.
  e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
