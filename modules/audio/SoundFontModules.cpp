/*
 * Binds the oscillator and the two sample player classes to their registry names; each maker
 * function returns a new DSP object that the caller owns, and the document factory argument is
 * nullptr because these bindings supply none.
 */
#include "modules/audio/SoundFontModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/audio/ug_osc_sf.h"
#include "modules/audio/ug_sample_player2.h"

namespace tw {

namespace {
ug_base* MakeOscSf() { return new ug_osc_sf; }
ug_base* MakeSamplePlayer2() { return new ug_sample_player2; }
ug_base* MakeSamplePlayer() { return new ug_sample_player; }
}  // namespace

void RegisterSoundFontModules() {
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories(CString("Soundfont Oscillator"), nullptr, &MakeOscSf);
  registry.BindFactories(CString("Soundfont Player"), nullptr, &MakeSamplePlayer2);
  registry.BindFactories(CString("Sample Player obsolete"), nullptr, &MakeSamplePlayer);
}

}  // namespace tw
