// The widgets of the control objects ("Image", "Tinted Image", "Joystick
// Image", "Text Entry2", "List Entry2"): the panel services of a document
// hand its control objects (control_ob, project/app/doc/panel/ControlOb.h) this
// maker of their widgets and the skinned bitmap control, which also finds
// a widget's features.
//
// GUI thread only.
#pragma once

#include "project/app/doc/panel/ControlOb.h"

namespace tw::panel {

class ControlObWidgetFactory : public control_ob::IWidgetFactory {
public:
  CVisualOb* CreateControlWidget(int32_t kind) override;
  CVisualOb* CreateBitmapWidget() override;
  has_features* GetWidgetFeatures(CVisualOb* widget) override;
  void DeleteWidget(CVisualOb* widget) override;
};

// A maker of those widgets for code that has no document (it holds no
// state).
control_ob::IWidgetFactory& ControlObWidgetMaker();
}  // namespace tw::panel
