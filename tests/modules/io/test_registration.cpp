/*
 * Checks that registration makes the VST Input, VST Output and Control Plugs modules creatable by
 * name. Each id is looked up in the shared ModuleRegistry, and a DSP object is built from the
 * entry found. For the two VST modules the first two plugs are compared as well.
 */
#include <memory>

#include <gtest/gtest.h>

#include "engine/registry/ModuleRegistry.h"
#include "engine/modules/ug_control_plugs.h"
#include "modules/Modules.h"
#include "modules/io/ug_vst_in.h"
#include "modules/io/ug_vst_out.h"

namespace {

TEST(AudioModuleRegistration, TypesBecomeCreatableWithTheirPlugs) {
  tw::RegisterModules();
  tw::RegisterModules();  // a second call changes nothing
  ModuleRegistry& r = ModuleRegistry::Instance();
  struct Case {
    const char* id;
    const char* firstPlug;
    int32_t firstDirection;
  } cases[] = {{"VST Input", "MIDI Out", DR_OUT}, {"VST Output", "MIDI In", DR_IN}};
  for (const Case& c : cases) {
    Module_Info* info = r.GetModuleInfo(CString(c.id));
    ASSERT_NE(info, nullptr) << c.id;
    EXPECT_FALSE(info->IsDspPending()) << c.id;
    std::unique_ptr<ug_base> dsp(info->CreateDspObject());
    ASSERT_NE(dsp, nullptr) << c.id;
    // A fatal check, because GetPlug(1) is dereferenced below.
    ASSERT_GE(info->GetPlugCount(), 2) << c.id;
    EXPECT_EQ(info->GetPlug(0)->GetName(), c.firstPlug);
    EXPECT_EQ(info->GetPlug(0)->GetDirection(), c.firstDirection);
    EXPECT_EQ(info->GetPlug(1)->GetName(), "Audio");
  }
  std::unique_ptr<ug_base> in(r.GetModuleInfo(CString("VST Input"))->CreateDspObject());
  // The loop only proved that some object is created; the casts pin each id to its own class.
  EXPECT_NE(dynamic_cast<ug_vst_in*>(in.get()), nullptr);
  std::unique_ptr<ug_base> out(r.GetModuleInfo(CString("VST Output"))->CreateDspObject());
  EXPECT_NE(dynamic_cast<ug_vst_out*>(out.get()), nullptr);
  // Compared as a whole number, so one flag bit added or lost fails here.
  EXPECT_EQ(r.GetModuleInfo(CString("VST Output"))->GetPlug(1)->flags, 584);
  std::unique_ptr<ug_base> cp(r.GetModuleInfo(CString("Control Plugs"))->CreateDspObject());
  EXPECT_NE(dynamic_cast<ug_control_plugs*>(cp.get()), nullptr);
}

}  // namespace
