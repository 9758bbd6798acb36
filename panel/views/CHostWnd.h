// CHostWnd: a window-backed object whose window hosts windowless children.
//
// The window's messages become calls on the object tree (mouse, keys,
// context menu, tooltips) and its paint runs the tile painter. As the top
// of an editor's tree it is created in the editor's context with
// CreateTop; as a child of another object its window is made inside the
// hosting window when the object opens.
//
// GUI thread only.
#pragma once

#include "panel/views/CWndOb.h"
#include "platform/ui/Window.h"

class CHostWnd : public platform::ui::Window, public WithChildren<CWndOb> {
public:
  CHostWnd() = default;
  ~CHostWnd() override;

  // Makes the window the context's top window at the object's rectangle
  // and gives the tree its input state; false when the window could not be
  // created.
  bool CreateTop(platform::ui::Context& context);

  void Open() override;
  void Draw(CDC&) override {}

  void OnPaint(platform::ui::PaintEvent& e) override { PaintTiles(e.dc); }
  void OnLButtonDown(unsigned flags, platform::ui::Point p) override { HostLButtonDown(flags, p.x, p.y); }
  void OnLButtonUp(unsigned flags, platform::ui::Point p) override { HostLButtonUp(flags, p.x, p.y); }
  void OnMouseMove(unsigned flags, platform::ui::Point p) override { HostMouseMove(flags, p.x, p.y); }
  void OnContextMenu(platform::ui::Point screen) override;
  void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override { HostKeyDown(vk, repeat, flags); }
  void OnKeyUp(unsigned vk, unsigned repeat, unsigned flags) override { HostKeyUp(vk, repeat, flags); }
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override { HostChar(ch, repeat, flags); }
  void OnKillFocus(platform::ui::Window*) override { ReleaseCaptureHolder(); }
  intptr_t OnToolHitTest(platform::ui::Point p) override { return HostToolHitTest(p.x, p.y); }
  std::string OnToolTipText(platform::ui::Point p) override;

  // The object slots that share names with the window's handlers.
  using CWndOb::GetClientRect;
  using CWndOb::GetRect;
  using CWndOb::Invalidate;
  using CWndOb::InvalidateRect;
  using CWndOb::OnChar;
  using CWndOb::OnCommand;
  using CWndOb::OnContextMenu;
  using CWndOb::OnKeyDown;
  using CWndOb::OnKeyUp;
  using CWndOb::OnKillFocus;
  using CWndOb::OnLButtonDown;
  using CWndOb::OnLButtonUp;
  using CWndOb::OnMouseMove;
  using CWndOb::ReleaseCapture;
  using CWndOb::SetCapture;
  using CWndOb::SetFocus;
  using CWndOb::SetRect;
};
