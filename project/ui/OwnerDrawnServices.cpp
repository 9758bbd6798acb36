/*
 * Forwards drawing requests to the services found through the module's panel, looked up anew on
 * each call, and skips them when there are none.
 */
#include "project/ui/OwnerDrawnServices.h"

#include "project/CUG.h"
#include "project/ui/PanelServices.h"
#include "project/ui/hasOwnerDrawn.h"

namespace tw {

IOwnerDrawnServices* OwnerDrawnServicesOf(CDocOb* module) {
  IPanelServices* panel = PanelServicesOf(module);
  return panel ? panel->GetOwnerDrawnServices() : nullptr;
}

void AreaSize(CDocOb* module, CVisualOb* area, int& width, int& height) {
  // Set before the lookup so the caller gets a usable size even without services or an area.
  width = height = 1;
  IOwnerDrawnServices* services = OwnerDrawnServicesOf(module);
  if (services && area) services->GetAreaSize(area, width, height);
  if (width < 1) width = 1;
  if (height < 1) height = 1;
}

void PaintOwnerDrawn(hasOwnerDrawn* owner, CVisualOb* area, CDC& dc) {
  // The owner is tested first because its module is needed to find the services.
  IOwnerDrawnServices* services = owner ? OwnerDrawnServicesOf(owner->GetModule()) : nullptr;
  if (services && area) services->Paint(owner, area, dc);
}

void AddFrameWidgets(CUG* module, CVisualOb* frame) {
  IOwnerDrawnServices* services = OwnerDrawnServicesOf(module);
  if (services && module && frame) services->AddFrameWidgets(module, frame);
}

}  // namespace tw
