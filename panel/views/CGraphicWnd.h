// CGraphicWnd: the visual object of a graphic object of an old project
// (CGraphicObject): a child window of the panel at the object's stored
// rectangle. It hosts nothing and paints nothing of its own, so it shows
// the window colour; the tooltip of the window that hosts it names it when
// it has the tooltip flag.
//
// The panel's visual factory makes it for the document's graphic objects
// (CGraphicObject::CreateVisualObject).
//
// GUI thread only.
#pragma once

#include "panel/views/CWndOb.h"
#include "platform/ui/Window.h"

class CGraphicObject;

class CGraphicWnd : public platform::ui::Window, public CWndOb {
public:
  // Placed at the graphic object's rectangle (when one is given).
  explicit CGraphicWnd(CGraphicObject* object = nullptr);
  ~CGraphicWnd() override;

  CGraphicObject* GetGraphicObject() const { return object_; }

  // Creates the window inside the hosting window, then opens.
  void Open() override;
  void Draw(CDC&) override {}

  // The object slots that share names with the window's handlers.
  using CWndOb::GetClientRect;
  using CWndOb::GetRect;
  using CWndOb::Invalidate;
  using CWndOb::InvalidateRect;
  using CWndOb::OnChar;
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

private:
  CGraphicObject* object_;
};
