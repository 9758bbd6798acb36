// Registration of the filter family: the delays, the denormal cleaner, the
// one-pole, all-pass, state-variable and biquad filters, the parametric
// EQ and the wave shapers, with the wave shapers' documents and looks.
#pragma once

namespace tw {

// Binds the DSP classes of "Delay" (and the obsolete "MIDI Adder(obsolete)",
// which makes a delay too), "Delay2", "Denormal Cleaner", "1 Pole LP",
// "1 Pole HP", "All Pass", "SV Filter", "Moog Filter" (and its legacy types
// "Filter2 obsolete" and "Filter obs"), "Parametric EQ", "WaveShaper" and
// "WaveShaper2"; the documents of the two wave shapers (Ctl_WaveShape,
// Ctl_WaveShape2) and their painters. GUI thread, after
// RegisterBuiltInModules; safe to call again.
void RegisterFilterModules();

}  // namespace tw
