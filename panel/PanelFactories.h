// The panel's services to the document side (project/ui/PanelServices.h):
// the factory of visual objects for modules, frames, pin labels, group
// boxes, owner-drawn hosts and the window-backed graphic objects of old
// projects; the builder of a container's views; the program selectors of
// modules with programs; the services of self-drawing modules' areas; the
// widgets of control objects.
//
// The plug-in makes one PanelServices at start-up and gives it to its
// document (IDocumentServices::GetPanelServices); document objects reach
// it through their document, so each plug-in instance has its own.
//
// GUI thread only.
#pragma once

#include <memory>

#include "project/ui/PanelServices.h"

namespace tw::panel {

class PanelServices : public IPanelServices {
public:
  PanelServices();
  ~PanelServices() override;
  PanelServices(const PanelServices&) = delete;
  PanelServices& operator=(const PanelServices&) = delete;

  IVisualFactory* GetVisualFactory() override;
  void OpenContainerPanel(CContainer* container, CVisualOb* view) override;
  const PatchSelectorHooks* GetPatchSelectorHooks() override;
  CVisualOb* CreatePortalWindow(CPortal* portal) override;
  CVisualOb* CreateTabBoxWindow(CTabBox* box) override;
  ISkinCatalogue* GetSkinCatalogue() override;
  IOwnerDrawnServices* GetOwnerDrawnServices() override;
  IControlWidgetFactory* GetControlWidgetFactory() override;

private:
  struct Parts;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace tw::panel
