// CStdControlOb: a standard control of the window layer that is at the same
// time a window-backed visual object.
//
// The control's window is made inside the window that hosts the object's
// parent when the object opens (at the object's rectangle in that window)
// and destroyed when it closes; the control keeps its state (text, list,
// position) meanwhile, so a closed wrapper still follows its value.
//
// The window's focus changes are mirrored into the object tree: the window
// that gets the keyboard focus makes its object the focus object, and the
// object that loses it hears OnKillFocus. Tooltips show the object's hint
// when the object has flag VOF_HAS_TOOLTIP.
//
// Window handlers and object slots share several names; the object's
// versions are the ones named here, and the window's are reached through
// the control class.
//
// GUI thread only.
#pragma once

#include <string>

#include "panel/views/CWndOb.h"
#include "platform/ui/Context.h"
#include "platform/ui/Controls.h"

template <class Ctl>
class CStdControlOb : public Ctl, public CWndOb {
public:
  using Rect = CVisualOb::Rect;
  using Point = CVisualOb::Point;

  ~CStdControlOb() override {
    DetachVisualState();
    Ctl::Destroy();
  }

  void Open() override {
    if (!Ctl::IsCreated() && parent_) {
      platform::ui::Window* host = parent_->GetHostWnd();
      if (host && host->GetContext())
        Ctl::Create(*host->GetContext(), host, WindowRect(), platform::ui::kStyleToolTips);
    }
    CWndOb::Open();
  }
  void Draw(CDC&) override {}
  // The window's rectangle in the host window (the object's own rectangle
  // there, by default).
  virtual Rect WindowRect() { return GetRectInHost(); }

  // Window focus follows into the object tree.
  void OnSetFocus(platform::ui::Window* previous) override {
    CVisualOb::SetFocus();
    Ctl::OnSetFocus(previous);
  }
  void OnKillFocus(platform::ui::Window* next) override {
    Ctl::OnKillFocus(next);
    CVisualOb::OnKillFocus();
  }
  void OnKillFocus() override { CVisualOb::OnKillFocus(); }

  intptr_t OnToolHitTest(platform::ui::Point) override {
    return HasFlags(VOF_HAS_TOOLTIP) ? reinterpret_cast<intptr_t>(this) : -1;
  }
  std::string OnToolTipText(platform::ui::Point) override {
    if (!HasFlags(VOF_HAS_TOOLTIP)) return {};
    CString hint = GetHint();
    return hint.str();
  }

  using CWndOb::GetClientRect;
  using CWndOb::GetRect;
  using CWndOb::Invalidate;
  using CWndOb::InvalidateRect;
  using CWndOb::OnChar;
  using CWndOb::OnCommand;
  using CWndOb::OnContextMenu;
  using CWndOb::OnKeyDown;
  using CWndOb::OnKeyUp;
  using CWndOb::OnLButtonDown;
  using CWndOb::OnLButtonUp;
  using CWndOb::OnMouseMove;
  using CWndOb::ReleaseCapture;
  using CWndOb::SetCapture;
  using CWndOb::SetFocus;
  using CWndOb::SetRect;

protected:
  // The object's parent (CVisualOb::GetParent, not the window's).
  CVisualOb* ParentOb() const { return CVisualOb::GetParent(); }
  // Selects the object's module as a click does, but leaves the keyboard
  // focus where it is: a control that has just got the focus keeps it
  // (asking the tree for the focus would hand it to the top view).
  void SelectKeepingFocus() {
    if (CVisualOb* parent = ParentOb()) parent->RequestSelect(this, false);
  }
};

class SkinFontInfo;

// The font style a wrapper draws with: the skin's style of that name, else
// the default style.
const SkinFontInfo& WidgetStyle(CVisualOb& ob, const CString& styleName);
// Gives a control the font of a style.
void ApplyWidgetFont(CVisualOb& ob, platform::ui::Control& control, const CString& styleName);
// The average character size of a style's font.
CVisualOb::Point WidgetCharSize(CVisualOb& ob, const CString& styleName);
// The text extent of a style's font.
CVisualOb::Point WidgetTextExtent(CVisualOb& ob, const CString& styleName, const CString& text);
