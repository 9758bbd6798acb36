// How the self-drawing display modules look on the panel: the text
// console (its lines) and the volt meter's reading added to its frame.
//
// GUI thread only.
#pragma once

class CDC;
class Ctl_tty;
class SkinInfo;

namespace tw::panel {

void PaintConsole(Ctl_tty& console, SkinInfo* skin, CDC& dc);

}  // namespace tw::panel

namespace tw {
// Registers the painters above and the volt meter's reading with the panel.
void RegisterSelfDrawingControlPainters();
}  // namespace tw
