// The two hosts of an owner-drawn area (hasOwnerDrawn): CMyOwnerDrawn, a
// child window of its own, and CMyOwnerDrawn2, windowless (drawn into the
// parent's context). Both route every event to the owner, naming
// themselves, then do the panel's own handling (selection, double click,
// keyboard target, context menu), so an owner that overrides nothing gets
// a plain area that takes the focus and the selection when clicked.
//
// A host asks for the owner's drawing size (1 x 1 when it was created
// under a parent with visual flag 0x20), repaints on notification 28 from
// the owner's notifier, tells the owner OnWindowOpened after each open and
// OnWindowClosed before each close and once more when it is destroyed.
// When the owner goes first the host forgets it and calls it no more.
//
// GUI thread only.
#pragma once

#include "panel/widgets/CPaintObject.h"
#include "panel/views/CWndOb.h"
#include "platform/ui/Window.h"
#include "project/ui/hasOwnerDrawn.h"

// What the two hosts share: the owner, its notifier and the compact flag.
class OwnerDrawnLink : public tw::IOwnerDrawnHost {
public:
  OwnerDrawnLink(hasOwnerDrawn* owner, bool compact, CVisualOb* host);
  ~OwnerDrawnLink() override;
  void ForgetOwner() override;
  CVisualOb* GetVisualObject() const override { return host_; }

  hasOwnerDrawn* Owner() const { return owner_; }
  bool IsCompact() const { return compact_; }
  // The owner's size, or 1 x 1 when compact.
  CVisualOb::Point PreferredSize() const;
  // Whether a notification came from the owner's notifier.
  bool FromOwner(Notifier* source) const { return owner_ && source == owner_->GetNotifier(); }
  // Registers the host with the owner's notifier.
  void Listen();

private:
  hasOwnerDrawn* owner_;
  bool compact_;
  CVisualOb* host_;
  bool listening_ = false;
};

class CMyOwnerDrawn : public platform::ui::Window, public CWndOb, public OwnerDrawnLink {
public:
  CMyOwnerDrawn(hasOwnerDrawn* owner, bool compact);
  ~CMyOwnerDrawn() override;

  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
  void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
  void OnContextMenu(platform::ui::Menu& menu, int x, int y) override;
  // A right click on the area's window reaches the editor window, which
  // finds the area by hit testing and asks it (and so its module) for the
  // menu.
  bool IsMouseTarget() override { return true; }
  void Close() override;
  void Open() override;
  Point GetPreferredSize() override { return PreferredSize(); }
  void Draw(CDC&) override {}

  // Window messages.
  void OnPaint(platform::ui::PaintEvent& e) override;
  void OnLButtonDown(unsigned flags, platform::ui::Point p) override;
  void OnLButtonUp(unsigned flags, platform::ui::Point p) override;
  void OnMouseMove(unsigned flags, platform::ui::Point p) override;

  using CWndOb::GetClientRect;
  using CWndOb::GetRect;
  using CWndOb::Invalidate;
  using CWndOb::InvalidateRect;
  using CWndOb::OnCommand;
  using CWndOb::OnLButtonDown;
  using CWndOb::OnLButtonUp;
  using CWndOb::OnMouseMove;
  using CWndOb::ReleaseCapture;
  using CWndOb::SetCapture;
  using CWndOb::SetFocus;
  using CWndOb::SetRect;
  using platform::ui::Window::OnContextMenu;
};

class CMyOwnerDrawn2 : public CPaintObject, public OwnerDrawnLink {
public:
  CMyOwnerDrawn2(hasOwnerDrawn* owner, bool compact);
  ~CMyOwnerDrawn2() override;

  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void OnKeyDownSelf(unsigned key, unsigned repeat, unsigned flags) override;
  void OnKeyUpSelf(unsigned key, unsigned repeat, unsigned flags) override;
  bool IsMouseTarget() override { return true; }
  void OnContextMenu(platform::ui::Menu& menu, int x, int y) override;
  void Close() override;
  void Open() override;
  Point GetPreferredSize() override { return PreferredSize(); }
  void PaintSelf(CDC& dc) override;
  void OnLButtonDownSelf(unsigned flags, int x, int y) override;
  void OnLButtonUpSelf(unsigned flags, int x, int y) override;
  void OnMouseMoveSelf(unsigned flags, int x, int y) override;
};

namespace tw::panel {
// Makes the host an owner asks for (see hasOwnerDrawn::CreateVisualObject).
CVisualOb* CreateOwnerDrawnHost(hasOwnerDrawn* owner, CVisualOb* parent);
}  // namespace tw::panel
