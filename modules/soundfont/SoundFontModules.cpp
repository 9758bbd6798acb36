#include "modules/soundfont/SoundFontModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/soundfont/ug_osc_sf.h"
#include "modules/soundfont/ug_sample_player2.h"

namespace tw {

void RegisterSoundFontModules() {
  BindDsp<ug_osc_sf>("Soundfont Oscillator");
  BindDsp<ug_sample_player2>("Soundfont Player");
  BindDsp<ug_sample_player>("Sample Player obsolete");
}

}  // namespace tw
