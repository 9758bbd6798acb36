// Binds the SoundFont module types into the module registry: "Soundfont
// Oscillator" (ug_osc_sf), "Soundfont Player" (ug_sample_player2) and
// "Sample Player obsolete" (ug_sample_player). Their document twins come
// from the panel. GUI thread, before projects are read; safe to repeat.
#pragma once

namespace tw {

void RegisterSoundFontModules();

}  // namespace tw
