// How the self-drawing control modules look on the panel: the keyboard
// (keys lit while held, the hold marker), the text console (its lines),
// and the volt meter's reading added to its frame.
//
// GUI thread only.
#pragma once

class CDC;
class Ctl_Keyboard2;
class Ctl_tty;
class SkinInfo;

namespace tw::panel {

// Paints an area of w x h pixels.
void PaintKeyboard(Ctl_Keyboard2& keyboard, SkinInfo* skin, CDC& dc, int w, int h);
void PaintConsole(Ctl_tty& console, SkinInfo* skin, CDC& dc);

}  // namespace tw::panel

namespace tw {
// Registers the painters above and the volt meter's reading with the panel.
void RegisterSelfDrawingControlPainters();
}  // namespace tw
