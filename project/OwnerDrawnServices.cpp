/*
 * Passes owner-drawn sizing, painting and frame-widget requests to one installed service object.
 * With none installed, or a null area, module or frame, painting and widget calls do nothing.
 */
#include "project/OwnerDrawnServices.h"

namespace tw {

namespace {
IOwnerDrawnServices* g_services = nullptr;
}

IOwnerDrawnServices* GetOwnerDrawnServices() { return g_services; }
void SetOwnerDrawnServices(IOwnerDrawnServices* services) { g_services = services; }

void AreaSize(CVisualOb* area, int& width, int& height) {
  // Preset and clamp together give at least 1 x 1, even when no service answers.
  width = height = 1;
  if (g_services && area) g_services->GetAreaSize(area, width, height);
  if (width < 1) width = 1;
  if (height < 1) height = 1;
}

void PaintOwnerDrawn(hasOwnerDrawn* owner, CVisualOb* area, CDC& dc) {
  if (g_services && area) g_services->Paint(owner, area, dc);
}

void AddFrameWidgets(CUG* module, CVisualOb* frame) {
  if (g_services && module && frame) g_services->AddFrameWidgets(module, frame);
}

}  // namespace tw
