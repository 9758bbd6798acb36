/*
 * Turns a plug-in factory into an entry function, asking the host for its version with a null
 * effect because no record exists yet.
 */
#include "platform/vst2/VstPluginMain.h"

namespace platform::vst2 {

AEffect* standardPluginEntry(audioMasterCallback audioMaster, EffectFactory create) {
  if (audioMaster == nullptr || create == nullptr) return nullptr;
  try {
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    AudioEffect* effect = create(audioMaster);
    return effect != nullptr ? effect->getAeffect() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace platform::vst2
