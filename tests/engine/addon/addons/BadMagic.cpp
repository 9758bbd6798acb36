// A test add-on library (SDK 1) whose main hands back a structure with a
// wrong magic.
#include "tw_sdk/TWAddOn.h"

namespace {
TWPluginStruct g_struct = {};
}

extern "C" __attribute__((visibility("default"))) TWPluginStruct* tw_bad_main(TWHostCallback) __asm__("main");
extern "C" TWPluginStruct* tw_bad_main(TWHostCallback) {
  g_struct.magic = 0x5457507A;  // 'TWPz'
  return &g_struct;
}
