// The exported entry of a plug-in built on AudioEffectX.
//
// Hosts look up `VSTPluginMain` and, failing that, `main`; both take the host
// callback and return the plug-in's AEffect record (or null). C++ forbids a
// global function `main` that returns a pointer, so the second export is a
// differently named function given the symbol name "main" by an asm label.
//
// A plug-in writes, in exactly one of its own source files (the exports must
// live in the shared library itself, not in a static library it links):
//
//   AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
//     return new MyPlugin(audioMaster);
//   }
//   TW_VST2_PLUGIN_ENTRY(createEffectInstance)
//
// standardPluginEntry asks the host for its version first (a host answering 0
// gets null), builds the object and returns its record; an exception or a
// null object gives null. A plug-in with its own entry rules uses
// TW_VST2_EXPORT_ENTRY with its own function instead.
#pragma once

#include "platform/vst2/AudioEffect.h"

namespace platform::vst2 {
using EffectFactory = AudioEffect* (*)(audioMasterCallback);
AEffect* standardPluginEntry(audioMasterCallback audioMaster, EffectFactory create);
}  // namespace platform::vst2

// Exports `VSTPluginMain` and `main`, both calling entryFunction, which has
// the signature AEffect* (audioMasterCallback). No exception leaves them.
#define TW_VST2_EXPORT_ENTRY(entryFunction)                                                                      \
  extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback am) {             \
    try {                                                                                                        \
      return entryFunction(am);                                                                                  \
    } catch (...) {                                                                                              \
      return nullptr;                                                                                            \
    }                                                                                                            \
  }                                                                                                              \
  extern "C" __attribute__((visibility("default"))) AEffect* tw_vst2_main_entry(audioMasterCallback am) __asm__( \
      "main");                                                                                                   \
  extern "C" AEffect* tw_vst2_main_entry(audioMasterCallback am) { return VSTPluginMain(am); }

#define TW_VST2_PLUGIN_ENTRY(factory)                              \
  static AEffect* tw_vst2_standard_entry(audioMasterCallback am) { \
    return ::platform::vst2::standardPluginEntry(am, &factory);    \
  }                                                                \
  TW_VST2_EXPORT_ENTRY(tw_vst2_standard_entry)
