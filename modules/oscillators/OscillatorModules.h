// Registration of the oscillator modules ("Oscillator", "Phase Dist Osc",
// "1 KHz Tone"): binds their DSP factories to the built-in type records.
#pragma once

namespace tw {
void RegisterOscillatorModules();
}
