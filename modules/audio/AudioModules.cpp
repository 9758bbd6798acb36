#include "modules/audio/AudioModules.h"

#include "engine/registry/BuiltInModules.h"
#include "engine/registry/ModuleRegistry.h"
#include "engine/ug_control_plugs.h"
#include "modules/audio/DelayFilterModules.h"
#include "modules/audio/EnvelopeGainModules.h"
#include "modules/audio/FilterShaperModules.h"
#include "modules/audio/OscillatorModules.h"
#include "modules/audio/SelfDrawingDocuments.h"
#include "modules/audio/SoundFontModules.h"
#include "modules/audio/ug_vst_in.h"
#include "modules/audio/ug_vst_out.h"
#include "modules/audio/ug_wave_in.h"

namespace tw {

void RegisterAudioModules() {
  RegisterBuiltInModules();
  BindDsp<ug_vst_in>("VST Input");
  BindDsp<ug_vst_out>("VST Output");
  BindDsp<ug_control_plugs>("Control Plugs");
  RegisterOscillatorModules();
  RegisterSoundFontModules();
  RegisterDelayFilterModules();
  RegisterFilterShaperModules();
  RegisterWaveModules();
  RegisterEnvelopeAndGainModules();
  RegisterSelfDrawingAudioDocuments();
}

}  // namespace tw
