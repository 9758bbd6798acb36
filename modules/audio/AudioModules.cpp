/*
 * Registers the built-in types, binds "Control Plugs" to its DSP class, then calls each audio
 * family in turn. The built-in types come first because the later calls bind classes to types the
 * registry already lists.
 */
#include "modules/audio/AudioModules.h"

#include "engine/registry/BuiltInModules.h"
#include "engine/registry/ModuleRegistry.h"
#include "engine/ug_control_plugs.h"
#include "modules/envelopes/EnvelopeGainModules.h"
#include "modules/filters/FilterModules.h"
#include "modules/io/IoModules.h"
#include "modules/oscillators/OscillatorModules.h"
#include "modules/soundfont/SoundFontModules.h"
#include "modules/wave/ug_wave_in.h"

namespace tw {

void RegisterAudioModules() {
  RegisterBuiltInModules();
  BindDsp<ug_control_plugs>("Control Plugs");
  RegisterIoModules();
  RegisterOscillatorModules();
  RegisterSoundFontModules();
  RegisterFilterModules();
  RegisterWaveModules();
  RegisterEnvelopeAndGainModules();
}

}  // namespace tw
