// Registration of the small document classes: the panel group box
// (CPanelBox2), the panel-control module (CUG2), the switch modules'
// class (CSwitch), the "Control Plugs" module (CControlPlugs) and the
// graphic objects of very old projects (CGraphicObject, CLine, CPanelBox).
//
// Each is registered by class name for the project reader, and the first
// four become the document classes of their module types ("Panel Group",
// "Switch (1->Many)", "Switch (Many->1)", "Control Plugs"; CUG2 has no type
// of its own). Further calls change nothing.
//
// Threads: library load / GUI thread.
#pragma once

namespace tw {
void RegisterSmallDocumentClasses();
}  // namespace tw
