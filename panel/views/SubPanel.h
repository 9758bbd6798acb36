// CPortalWnd: a sub-panel (CPortal) on the panel. A windowless object that
// asks the module the sub-panel names (a child container or a hosted
// plug-in) to open its panel inside itself, each time it opens, and keeps
// that panel 4 pixels inside its own rectangle. It draws nothing of its
// own: with no target, or a target that went away, the rectangle stays
// empty.
//
// The scrolling frame a container puts around its panel takes its scroll
// mode from the nearest enclosing sub-panel (PortalScrollMode).
//
// GUI thread only.
#pragma once

#include "panel/widgets/CPaintObject.h"
#include "panel/views/ScrollDecorator.h"

class CPortal;
class CUG;

class CPortalWnd : public WithChildren<CPaintObject>, public tw::panel::ScrollModeSource {
public:
  explicit CPortalWnd(CPortal* portal);
  ~CPortalWnd() override;

  void Open() override;
  void Close() override;
  void SetRect(const Rect& r) override;
  // The target going away drops the embedded panel; code 48 (settings
  // changed) stops following the old target; the sub-panel going away
  // deletes this object.
  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  // The shown container's skin; otherwise the parent's.
  SkinInfo* GetSkin() override;
  void PaintSelf(CDC&) override {}

  // The sub-panel's stored scroll mode (0 with no sub-panel).
  int GetScrollMode() override;

  CPortal* GetPortal() const { return portal_; }
  CUG* GetTarget() const { return target_; }
  // The embedded panel, or null.
  CVisualOb* GetEmbedded();

  // A new sub-panel object for the document (the panel's services).
  static CVisualOb* Create(CPortal* portal);

private:
  void FitChild();
  void ForgetTarget();

  CPortal* portal_;
  CUG* target_ = nullptr;
  bool listeningPortal_ = false;
};
