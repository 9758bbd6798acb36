// Registration of the small generic document classes: the panel group box
// (CPanelBox2), the sub-panel (CPortal), the paged group (CTabBox), the
// panel-control module (CUG2), the "Control Plugs" module (CControlPlugs)
// and the graphic objects of very old projects (CGraphicObject, CLine,
// CPanelBox).
//
// Each is registered by class name for the project reader, and the box,
// sub-panel, paged group and control plugs become the document classes of
// their module types ("Panel Group", "Sub Panel", "Paged Group", "Control
// Plugs"; CUG2 has no type of its own). Documents that belong to one module
// family are registered by that family (modules/). Further calls change
// nothing.
//
// Threads: library load / GUI thread.
#pragma once

namespace tw {
void RegisterSmallDocumentClasses();
}  // namespace tw
