// What the tw_vst benchmarks share: a plug-in object opened around a
// project given as bytes, through the plug-in's entry, with a host that
// answers only its version.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVstEntry.h"

namespace tw::bench {

// Opens the project for a host at `rate` and `block`, resumed; null when it
// does not load.
inline AEffect* OpenPlugin(std::vector<uint8_t> project, float rate, int block) {
  static std::vector<uint8_t> next;
  next = std::move(project);
  AEffect* effect = tw::TwVstEntry(
      [](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        return opcode == audioMasterVersion ? 2400 : 0;
      },
      []() -> std::unique_ptr<tw::IVstProject> { return tw::DocumentProject::FromBytes(next, "/tmp/bench.so"); });
  if (!effect) return nullptr;
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
  effect->dispatcher(effect, effSetBlockSize, 0, block, nullptr, 0);
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0);
  return effect;
}

}  // namespace tw::bench
