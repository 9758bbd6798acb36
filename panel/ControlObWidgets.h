// The widgets of the control objects ("Image", "Tinted Image", "Joystick
// Image", "Text Entry2", "List Entry2"): InstallControlObWidgets hands the
// document side (control_ob, project/app/doc/ControlOb.h) the widget
// factory and the skinned bitmap control, and finds a widget's features.
//
// GUI thread only.
#pragma once

namespace tw::panel {
void InstallControlObWidgets();
}  // namespace tw::panel
