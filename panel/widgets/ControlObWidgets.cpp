/*
 * Lets control objects create, query and delete their widgets through an interface, passing
 * numbered kinds on to the global widget factory.
 */
#include "panel/widgets/ControlObWidgets.h"

#include "panel/widgets/CMyBmpCtrl2.h"
#include "panel/CVisualOb.h"
#include "panel/widgets/WidgetFactory.h"
#include "project/app/doc/panel/ControlOb.h"

namespace tw::panel {

CVisualOb* ControlObWidgetFactory::CreateControlWidget(int32_t kind) { return ::CreateControlWidget(kind); }
CVisualOb* ControlObWidgetFactory::CreateBitmapWidget() { return new CMyBmpCtrl2; }
has_features* ControlObWidgetFactory::GetWidgetFeatures(CVisualOb* widget) {
  // The cast works sideways: it finds features when the widget's concrete class also derives from
  // has_features, and otherwise gives null.
  return dynamic_cast<has_features*>(widget);
}
void ControlObWidgetFactory::DeleteWidget(CVisualOb* widget) { delete widget; }

control_ob::IWidgetFactory& ControlObWidgetMaker() {
  static ControlObWidgetFactory factory;
  return factory;
}

}  // namespace tw::panel
