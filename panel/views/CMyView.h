// The contents view of a container: a windowless container of the visual
// objects of one CContainer's modules, with the skin's background image,
// the container's notifications and the "About..." entry.
//
// CMyView_base listens to its container for as long as it lives and keeps
// its children in step with the container's modules (a module added,
// changed or given new plugs rebuilds its object). CMyView adds the
// background: the skin's "background" image, repeated over the view when
// its description marks it tiled, else drawn once at the top-left corner
// with the rest in the window colour. Objects dragged in a view move by
// exactly the mouse's distance: the plug-in offers no snap-to-grid option,
// so the view keeps the grid of 1 every visual object has.
//
// The panel views (CTonewrightView.h) show a CMyView as their single
// child; BuildContainerPanel fills one for a container and wraps it in a
// scrolling frame unless the view asks for none.
//
// GUI thread only.
#pragma once

#include "panel/skins/CAnimBitmap.h"
#include "panel/widgets/CPaintObject.h"

class CContainer;
class CDC;

// The command of the "About..." entry.
constexpr int kCmdAbout = 34923;

class CMyView_base : public WithChildren<CPaintObject> {
public:
  explicit CMyView_base(CContainer* container);
  ~CMyView_base() override;

  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void RequestSelect(CVisualOb* requester, bool takeFocus) override;
  void OnChildReleased(CVisualOb*) override {}

  CContainer* GetContainer() const { return container_; }

protected:
  // Builds the visual object of a module and adds it at the back, open.
  void AddModuleObject(CDocOb* module);
  CVisualOb* FindChildOwnedBy(intptr_t module);

  CContainer* container_;
};

class CMyView : public CMyView_base {
public:
  explicit CMyView(CContainer* container);
  ~CMyView() override;

  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  SkinInfo* GetSkin() override;
  bool IsMouseTarget() override { return true; }
  void OnContextMenu(platform::ui::Menu& menu, int x, int y) override;
  void OnCommand(int id, int x, int y) override;
  void Open() override;
  Point GetPreferredSize() override { return {6000, 6000}; }
  void PaintSelf(CDC& dc) override;
  void OnLButtonDownSelf(unsigned, int, int) override { RequestSelectSelf(); }
  void OnLButtonUpSelf(unsigned, int, int) override {}
  void OnMouseMoveSelf(unsigned, int, int) override {}

  // Shows the project's about box (nothing when the project has no about
  // text); never waits for the user.
  virtual void ShowAbout();
  // The project's about text ("" without a document).
  CString GetAboutText();
  const tw::SkinImage& GetBackground() const { return background_; }

private:
  void LoadBackground();

  tw::SkinImage background_;
};

// Fills the background of dc's clip box from image (null: window colour),
// as the contents view does: tiled images repeat from multiples of their
// frame size, others are drawn once at (0, 0) and the rest is window colour.
void PaintViewBackground(CDC& dc, CAnimBitmap* image);
