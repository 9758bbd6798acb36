// CPaintObject: a windowless visual object, drawn into the device context
// of the window that hosts it.
//
// It never touches a window: a repaint request travels upwards as a
// rectangle, each windowless level adding its own top-left corner, until a
// window-backed object (CWndOb) marks it in its window. The object
// repaints only while open: Open announces its area, Close the area it
// leaves, SetRect the union of the old and the new one.
//
// Subclasses override the *Self operations to handle their own input and
// painting while the routing slots stay in place.
#pragma once

#include "panel/CVisualOb.h"

class CPaintObject : public CVisualOb {
public:
  explicit CPaintObject(CUG* owner = nullptr) : CVisualOb(owner) {}

  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override { OnKeyDownSelf(key, repeat, flags); }
  void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) override { OnKeyUpSelf(key, repeat, flags); }
  void OnChar(unsigned key, unsigned repeat, unsigned flags) override { OnCharSelf(key, repeat, flags); }
  void OnLButtonDown(unsigned flags, int x, int y) override { OnLButtonDownSelf(flags, x, y); }
  void OnLButtonUp(unsigned flags, int x, int y) override { OnLButtonUpSelf(flags, x, y); }
  void OnMouseMove(unsigned flags, int x, int y) override { OnMouseMoveSelf(flags, x, y); }
  void OnLButtonDblClk(unsigned flags, int x, int y) override { OnLButtonDblClkSelf(flags, x, y); }
  void Invalidate(bool erase) override;
  void Draw(CDC& dc) override;
  void BringToFront() override;
  void SendToBack() override;
  void SetFocus() override;
  void SetSelected(bool selected) override;
  void Close() override;
  void Open() override;
  void SetRect(const Rect& r) override;
  Rect GetClientRect() override { return GetRect().AtOrigin(); }
  void InvalidateRect(Rect r) override;

  virtual void OnKeyDownSelf(unsigned key, unsigned repeat, unsigned flags) {
    CVisualOb::OnKeyDown(key, repeat, flags);
  }
  virtual void OnKeyUpSelf(unsigned key, unsigned repeat, unsigned flags) { CVisualOb::OnKeyUp(key, repeat, flags); }
  virtual void OnCharSelf(unsigned key, unsigned, unsigned) { HandleChar(key); }
  virtual void PaintSelf(CDC&) {}
  virtual void OnLButtonDownSelf(unsigned flags, int x, int y) { HandleLButtonDown(flags, x, y); }
  virtual void OnLButtonUpSelf(unsigned flags, int x, int y) { HandleLButtonUp(flags, x, y); }
  virtual void OnMouseMoveSelf(unsigned flags, int x, int y) { HandleMouseMove(flags, x, y); }
  virtual void OnLButtonDblClkSelf(unsigned, int, int) {}

  // The rectangle (parent coordinates) the object was last shown at.
  Rect GetLastRect() const { return lastRect_; }

protected:
  // The parent repaints the area the object was last shown at.
  void RepaintLastRect();

  Rect lastRect_;
};
