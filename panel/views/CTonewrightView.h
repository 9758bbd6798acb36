// The top panel view: the window the plug-in places into the host's
// editor window, hosting exactly one windowless child, the contents view
// of the top container (CMyView.h).
//
// CTonewrightViewBase is the top of an editor's object tree: it keeps the
// editor's input state, answers the skin "default" for objects that have
// no container above them and reports its view kind for the whole tree.
// CTonewrightViewVST is the plug-in's view: view kind 128 (the panel) and
// the flag that tells the container to add its contents without a
// scrolling frame. Its owner is the top container and its rectangle the
// panel rectangle; CreateWindow makes the window in the editor's context
// (headless or inside the host's X11 window), gives the child the view's
// rectangle and opens the tree. Close destroys the window and deletes the
// contents, so that the next open builds them again.
//
// GUI thread only.
#pragma once

#include "panel/views/CHostWnd.h"

class CTonewrightViewBase : public CHostWnd {
public:
  explicit CTonewrightViewBase(int viewKind);
  ~CTonewrightViewBase() override;

  SkinInfo* GetSkin() override { return skin_; }
  int GetViewKind() override { return viewKind_; }

  // The single hosted child (the contents view), or null.
  CVisualOb* GetChild();
  unsigned long GetParentWindow() const { return parentWindow_; }
  void SetParentWindow(unsigned long window) { parentWindow_ = window; }

protected:
  int viewKind_;
  unsigned long parentWindow_ = 0;
  SkinInfo* skin_ = nullptr;
};

class CTonewrightViewVST : public CTonewrightViewBase {
public:
  CTonewrightViewVST();

  // Creates the window as the context's top window at (0, 0) with the
  // view's size, gives the child the view's rectangle and opens the view;
  // false when the window could not be created.
  bool CreateWindow(platform::ui::Context& context);

  void SetRect(const Rect& r) override;
  Point GetPreferredSize() override;
};
