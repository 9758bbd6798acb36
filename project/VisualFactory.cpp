/*
 * Finds an object's visual factory through its panel services; null without them.
 */
#include "project/VisualFactory.h"

#include "project/PanelServices.h"

namespace tw {

IVisualFactory* VisualFactoryOf(CDocOb* object) {
  IPanelServices* panel = PanelServicesOf(object);
  return panel ? panel->GetVisualFactory() : nullptr;
}

}  // namespace tw
