// Binds the DSP classes of the delays, the denormal cleaner and the
// one-pole, all-pass and state-variable filters into the module registry:
// "Delay" (and the obsolete "MIDI Adder(obsolete)", which makes a delay
// too), "Delay2", "Denormal Cleaner", "1 Pole LP", "1 Pole HP", "All Pass"
// and "SV Filter". Called from RegisterAudioModules; safe to call again.
#pragma once

namespace tw {

void RegisterDelayFilterModules();

}  // namespace tw
