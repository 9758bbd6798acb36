/*
 * Connects three oscillator classes to their module types; the string passed to BindDsp names the
 * type each class serves.
 */
#include "modules/oscillators/OscillatorModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/oscillators/ug_oscillator2.h"
#include "modules/oscillators/ug_oscillator_pd.h"
#include "modules/oscillators/ug_test_tone.h"

namespace tw {

void RegisterOscillatorModules() {
  BindDsp<ug_oscillator2>("Oscillator");
  BindDsp<ug_oscillator_pd>("Phase Dist Osc");
  BindDsp<ug_test_tone>("1 KHz Tone");
}

}  // namespace tw
