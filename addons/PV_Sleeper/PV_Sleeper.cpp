// PV_Sleeper add-on library: one SDK 2 module ("Sleeper") with a DSP part
// only.
#include "addons/PV_Sleeper/Sleeper.h"

#include <new>

namespace {
char g_name[] = "Sleeper";
char g_id[] = "PV_Sleeper";
char g_about[] = "Sleeper v1 - passes audio and sleeps while Wake is a constant 0.";
}  // namespace

// Returns 1 only for index 0, the library's single module. The texts are static arrays, so the
// pointers stay valid after the return.
extern "C" __attribute__((visibility("default"))) int32_t getModuleProperties(int32_t index,
                                                                              TWModuleProperties* properties) {
  if (!properties) return 0;
  properties->sdk_version = TW_SDK_VERSION;  // written whatever the index
  if (index != 0) return 0;
  properties->name = g_name;
  properties->unique_id = g_id;
  properties->about_text = g_about;
  return 1;
}

// Builds the DSP part only; other indexes and parts give null. The nothrow form turns a failed
// allocation into null too, so that no bad_alloc crosses the C interface.
extern "C" __attribute__((visibility("default"))) void* makeModule(int32_t index, int32_t part, TWHostCallback host,
                                                                   void* hostHandle) {
  if (index != 0 || part != TW_PART_DSP) return nullptr;
  auto* module = new (std::nothrow) Sleeper(host, hostHandle);
  return module ? module->GetPluginStruct() : nullptr;
}
