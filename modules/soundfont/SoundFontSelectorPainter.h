// How the SoundFont selectors ("Soundfont Oscillator", "Soundfont Player")
// look on the panel: channel, bank and patch with their pop-up arrows, the
// sample status and the load button, in a 100 x 56 area.
//
// GUI thread only.
#pragma once

class CDC;
class Ctl_Soundfont_base;
class SkinInfo;

namespace tw::panel {

void PaintSoundFontSelector(Ctl_Soundfont_base& sf, SkinInfo* skin, CDC& dc);

}  // namespace tw::panel
