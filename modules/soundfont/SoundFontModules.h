// Registration of the SoundFont family: "Soundfont Oscillator" (ug_osc_sf,
// document Cosc_sf), "Soundfont Player" (ug_sample_player2, document
// Ctl_SamplePlay2) with their selector's painter, and "Sample Player
// obsolete" (ug_sample_player). GUI thread, before projects are read; safe
// to repeat.
#pragma once

namespace tw {
void RegisterSoundFontModules();
}  // namespace tw
