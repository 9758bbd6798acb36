// The panel's factory of visual objects for the document side
// (project/VisualFactory.h): module frames and their title bars, pin
// labels, group boxes and owner-drawn hosts.
//
// Call InstallPanelFactories once at start-up, before a view is built;
// it is idempotent.
#pragma once

namespace tw::panel {
void InstallPanelFactories();
}  // namespace tw::panel
