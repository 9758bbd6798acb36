// RM_BooleanOr add-on library: one SDK 2 module with a DSP part and a GUI
// part.
#include "addons/RM_BooleanOr/BooleanOr.h"

#include <cstdio>
#include <new>

namespace {
const char kName[] = "RM_BooleanOr";
const char kVersion[] = "v1.0";
// Filled by getModuleProperties, which hands out their addresses; they are static so that the
// texts outlive the call.
char g_name[64];
char g_id[64];
char g_about[256];
}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t getModuleProperties(int32_t index,
                                                                              TWModuleProperties* properties) {
  // Checked before anything is written, so a refused call leaves both the buffers and the caller's
  // structure untouched.
  if (index != 0 || !properties) return 0;
  std::snprintf(g_name, sizeof g_name, "%s", kName);
  std::snprintf(g_id, sizeof g_id, "tolvane %s ", kName);  // the trailing blank is part of the id
  std::snprintf(g_about, sizeof g_about, "%s module %s\nFree for any use, without warranty.", kName, kVersion);
  properties->name = g_name;
  properties->unique_id = g_id;
  properties->about_text = g_about;
  properties->module_flags = 256;
  properties->sdk_version = TW_SDK_VERSION;
  return 1;
}

// Gives the host one part for each call, DSP or GUI, as that part's plugin struct rather than the
// C++ object. An unknown index or part gives null, and so does a failed allocation, because of the
// nothrow form.
extern "C" __attribute__((visibility("default"))) void* makeModule(int32_t index, int32_t part, TWHostCallback host,
                                                                   void* hostHandle) {
  if (index != 0) return nullptr;
  if (part == TW_PART_DSP) {
    auto* module = new (std::nothrow) BooleanOrDsp(host, hostHandle);
    return module ? static_cast<void*>(module->GetPluginStruct()) : nullptr;
  }
  if (part == TW_PART_GUI) {
    auto* module = new (std::nothrow) BooleanOrGui(host, hostHandle);
    return module ? static_cast<void*>(module->GetPluginStruct()) : nullptr;
  }
  return nullptr;
}
