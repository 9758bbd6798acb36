#include "modules/audio/AudioModules.h"

#include "engine/registry/BuiltInModules.h"
#include "engine/registry/ModuleRegistry.h"
#include "engine/ug_control_plugs.h"
#include "modules/filters/DelayFilterModules.h"
#include "modules/envelopes/EnvelopeGainModules.h"
#include "modules/filters/FilterShaperModules.h"
#include "modules/oscillators/OscillatorModules.h"
#include "modules/audio/SelfDrawingDocuments.h"
#include "modules/soundfont/SoundFontModules.h"
#include "modules/io/ug_vst_in.h"
#include "modules/io/ug_vst_out.h"
#include "modules/wave/ug_wave_in.h"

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
