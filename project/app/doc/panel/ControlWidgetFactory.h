// ControlWidgetFactory: what the panel supplies to the control objects
// (ControlOb.h): their widgets and the widgets' feature interface.
//
// The panel services of a document (PanelServices.h) hold one; a document
// without panel services has none, and its control objects make no pins
// and show nothing.
//
// GUI thread only.
#pragma once

#include <cstdint>

class CVisualOb;
class has_features;

namespace tw {

class IControlWidgetFactory {
public:
  virtual ~IControlWidgetFactory() = default;
  // The widget of a kind (1 button, 2 tinted image, 3 joystick, 4 text
  // label, 5 list entry); null for any other kind.
  virtual CVisualOb* CreateControlWidget(int32_t kind) = 0;
  // The animated skin bitmap of "Image".
  virtual CVisualOb* CreateBitmapWidget() = 0;
  // The widget's features, or null when it has none.
  virtual has_features* GetWidgetFeatures(CVisualOb* widget) = 0;
  // Deletes a widget nobody took.
  virtual void DeleteWidget(CVisualOb* widget) = 0;
};

}  // namespace tw
