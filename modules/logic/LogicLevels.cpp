/*
 * Gives an input plug's own samples or the master's silent block; the result is null when there is
 * no master either.
 */
#include "modules/logic/LogicLevels.h"

#include "engine/master/TwAudioMaster.h"

namespace tw {

const float* InputSamples(ug_base* module, UPlug* plug) {
  if (const float* s = plug->GetSamplePtr()) return s;
  TwAudioMaster* master = module->m_audio_master;
  return master ? master->GetSilentBlock()->GetBlock() : nullptr;
}

}  // namespace tw
