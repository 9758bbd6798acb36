#include "modules/audio/AudioModules.h"

#include "engine/registry/BuiltInModules.h"
#include "engine/registry/ModuleRegistry.h"
#include "engine/ug_control_plugs.h"
#include "modules/audio/DelayFilterModules.h"
#include "modules/audio/EnvelopeGainModules.h"
#include "modules/audio/FilterShaperModules.h"
#include "modules/audio/OscillatorModules.h"
#include "modules/audio/SoundFontModules.h"
#include "modules/audio/ug_vst_in.h"
#include "modules/audio/ug_vst_out.h"
#include "modules/audio/ug_wave_in.h"

namespace tw {

namespace {
ug_base* MakeVstIn() { return new ug_vst_in; }
ug_base* MakeVstOut() { return new ug_vst_out; }
ug_base* MakeControlPlugs() { return new ug_control_plugs; }
}  // namespace

void RegisterAudioModules() {
  RegisterBuiltInModules();
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories(CString("VST Input"), nullptr, &MakeVstIn);
  registry.BindFactories(CString("VST Output"), nullptr, &MakeVstOut);
  registry.BindFactories(CString("Control Plugs"), nullptr, &MakeControlPlugs);
  RegisterOscillatorModules();
  RegisterSoundFontModules();
  RegisterDelayFilterModules();
  RegisterFilterShaperModules();
  RegisterWaveModules();
  RegisterEnvelopeAndGainModules();
}

}  // namespace tw
