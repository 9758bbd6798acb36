/*
 * Reaches the factory through the panel services and passes on null from either step.
 */
#include "project/ui/VisualFactory.h"

#include "project/ui/PanelServices.h"

namespace tw {

IVisualFactory* VisualFactoryOf(CDocOb* object) {
  IPanelServices* panel = PanelServicesOf(object);
  return panel ? panel->GetVisualFactory() : nullptr;
}

}  // namespace tw
