/*
 * Binds three module type names to functions that create their signal generators; the document
 * factory is passed as null, so each binding supplies just the DSP half, and no generator exists
 * until its function is called.
 */
#include "modules/audio/OscillatorModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/audio/ug_oscillator2.h"
#include "modules/audio/ug_oscillator_pd.h"
#include "modules/audio/ug_test_tone.h"

namespace tw {

namespace {
ug_base* MakeOscillator() { return new ug_oscillator2; }
ug_base* MakePhaseDistOsc() { return new ug_oscillator_pd; }
ug_base* MakeTestTone() { return new ug_test_tone; }
}  // namespace

void RegisterOscillatorModules() {
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories(CString("Oscillator"), nullptr, &MakeOscillator);
  registry.BindFactories(CString("Phase Dist Osc"), nullptr, &MakePhaseDistOsc);
  registry.BindFactories(CString("1 KHz Tone"), nullptr, &MakeTestTone);
}

}  // namespace tw
