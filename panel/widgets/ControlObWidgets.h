// The widgets of the control objects ("Image", "Tinted Image", "Joystick
// Image", "Text Entry2", "List Entry2"): InstallControlObWidgets hands the
// document side (control_ob, project/app/doc/ControlOb.h) the widget
// factory and the skinned bitmap control, and finds a widget's features.
//
// GUI thread only.
#pragma once

#include "project/app/doc/ControlOb.h"

namespace tw::panel {
// The panel's maker of those widgets (one for the process: it holds no
// state).
control_ob::IWidgetFactory& ControlObWidgetMaker();
void InstallControlObWidgets();
}  // namespace tw::panel
