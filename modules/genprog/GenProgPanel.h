// GenProgPanel: how the genetic programmer ("GenProg", Ctl_GenProg) looks
// on the panel. The module keeps its state and handles its clicks; this
// draws it in the skin's "tty" font style. GUI thread only.
#pragma once

class CDC;
class CVisualOb;
class Ctl_GenProg;
class SkinInfo;

namespace tw::panel {

// Paints the module into its area, in the skin of the area (the default
// skin when the area has none).
void PaintGenProg(Ctl_GenProg& module, CVisualOb* area, CDC& dc);

// Paints the module's current display mode into its 128 x 100 area.
void PaintGenProg(Ctl_GenProg& module, SkinInfo* skin, CDC& dc);

// The status text of the current mode: "Progress" (only while a population
// exists), "Current test", "Original" or "Error".
const char* GenProgStatus(const Ctl_GenProg& module);

}  // namespace tw::panel
