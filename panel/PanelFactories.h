// The panel's factory of visual objects for the document side
// (project/VisualFactory.h): module frames and their title bars, pin
// labels, group boxes, owner-drawn hosts and the window-backed graphic
// objects of old projects.
//
// It also makes the panel the maker of the parameters' editing widgets
// (generic_parameter::CreateControl).
//
// Call InstallPanelFactories once at start-up, before a view is built;
// it is idempotent.
#pragma once

namespace tw::panel {
void InstallPanelFactories();
}  // namespace tw::panel
