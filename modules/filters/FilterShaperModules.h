// Registration of the filter, wave-shaper and sound-card module types.
#pragma once

namespace tw {
// Binds the DSP factories of "Moog Filter" (and its legacy types),
// "Parametric EQ", "WaveShaper", "WaveShaper2", "Sound In" and "Sound Out".
// GUI thread, after RegisterBuiltInModules.
void RegisterFilterShaperModules();
}  // namespace tw
