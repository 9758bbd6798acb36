// PanelServices: what the document side needs of the panel.
//
// The panel sits above the document layer: document objects decide what a
// view shows, the panel makes the objects that show it. The panel
// implements this interface once (tw::panel::PanelServices); the plug-in
// makes one at start-up and hands it to its document through the
// document's services (IDocumentServices::GetPanelServices), so every
// object of that document reaches it by walking up to its root
// (tw::PanelServicesOf) and two plug-in instances never share one.
//
// A document without panel services (engine-only programs, the packer's
// load check, tests of the document side) makes no visual objects: every
// call site treats a missing service as "nothing to show".
//
// GUI thread only.
#pragma once

class CContainer;
class CDocOb;
class CPortal;
class CTabBox;
class CVisualOb;

namespace tw {

class IControlWidgetFactory;
class IOwnerDrawnServices;
class ISkinCatalogue;
class IVisualFactory;
struct PatchSelectorHooks;

class IPanelServices {
public:
  virtual ~IPanelServices() = default;

  // The factory of module frames, titles, labels, group boxes and
  // owner-drawn hosts.
  virtual IVisualFactory* GetVisualFactory() { return nullptr; }
  // Fills a view of a container with its contents (the panel or the
  // structure view, with scrolling and the program selector).
  virtual void OpenContainerPanel(CContainer* container, CVisualOb* view) { (void)container, (void)view; }
  // What the panel does for modules with programs (selector, its
  // painting, its menu); null while the panel has none.
  virtual const PatchSelectorHooks* GetPatchSelectorHooks() { return nullptr; }
  // The window of a sub-panel, showing its target's panel.
  virtual CVisualOb* CreatePortalWindow(CPortal* portal) {
    (void)portal;
    return nullptr;
  }
  // The window of a tab box, showing the objects of its current page.
  virtual CVisualOb* CreateTabBoxWindow(CTabBox* box) {
    (void)box;
    return nullptr;
  }
  // The skins a container may choose from; null: only "default".
  virtual ISkinCatalogue* GetSkinCatalogue() { return nullptr; }
  // What self-drawing modules ask of their drawing areas, and their
  // painting (OwnerDrawnServices.h).
  virtual IOwnerDrawnServices* GetOwnerDrawnServices() { return nullptr; }
  // The widgets of the control objects (ControlWidgetFactory.h).
  virtual IControlWidgetFactory* GetControlWidgetFactory() { return nullptr; }
};

// The panel services of the document holding object; null when that
// document has none or object belongs to no document.
IPanelServices* PanelServicesOf(CDocOb* object);

}  // namespace tw
