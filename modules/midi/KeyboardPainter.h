// How the panel keyboard looks: white keys from note 36, black keys over
// the boundaries that have one, pressed keys red, and a "T" in the skin's
// "tty" font, green while the hold mode latches keys.
//
// GUI thread only.
#pragma once

class CDC;
class Ctl_Keyboard2;
class SkinInfo;

namespace tw::panel {

// Paints an area of w x h pixels.
void PaintKeyboard(Ctl_Keyboard2& keyboard, SkinInfo* skin, CDC& dc, int w, int h);

}  // namespace tw::panel
