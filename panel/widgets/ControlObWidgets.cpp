#include "panel/widgets/ControlObWidgets.h"

#include "panel/widgets/CMyBmpCtrl2.h"
#include "panel/CVisualOb.h"
#include "panel/widgets/WidgetFactory.h"
#include "project/app/doc/ControlOb.h"

namespace tw::panel {

namespace {

class ControlObWidgetFactory : public control_ob::IWidgetFactory {
public:
  CVisualOb* CreateControlWidget(int32_t kind) override { return ::CreateControlWidget(kind); }
  CVisualOb* CreateBitmapWidget() override { return new CMyBmpCtrl2; }
  has_features* GetWidgetFeatures(CVisualOb* widget) override { return dynamic_cast<has_features*>(widget); }
  void DeleteWidget(CVisualOb* widget) override { delete widget; }
};

}  // namespace

control_ob::IWidgetFactory& ControlObWidgetMaker() {
  static ControlObWidgetFactory factory;
  return factory;
}

void InstallControlObWidgets() { control_ob::SetWidgetFactory(&ControlObWidgetMaker()); }

}  // namespace tw::panel
