// Ctl_SelfDrawing, Ctl_SelfDrawing2: modules that paint their own area of a
// frame and handle the mouse and keys in it (envelope editor, SoundFont
// selectors, keyboards, consoles, wave-shape editors).
//
// hasOwnerDrawn is what the panel's drawing area calls on its module; the
// defaults do nothing on a 100 x 100 area. Ctl_SelfDrawing is a panel
// control (CControl, a value per patch); Ctl_SelfDrawing2 a plain module
// with a panel rectangle of its own (stored behind the CUG part as four
// int32). A new module's rectangles are sized to the area plus a 16-pixel
// title strip; Repaint tells the module's listeners (code 28), the drawing
// areas among them. Wiring a pin neither renames a self-drawing module nor
// deletes its plug. GUI thread.
#pragma once

#include <cstdint>

#include "project/CUG.h"
#include "project/app/doc/CControl.h"

class CVisualOb;

class hasOwnerDrawn {
public:
  enum : uint32_t { kAutoRepeat = 0x4000 };
  virtual ~hasOwnerDrawn() = default;
  virtual void OnLButtonDown(CVisualOb* area, uint32_t flags, int x, int y) { (void)area, (void)flags, (void)x, (void)y; }
  virtual void OnLButtonUp(CVisualOb* area, uint32_t flags, int x, int y) { (void)area, (void)flags, (void)x, (void)y; }
  virtual void OnMouseMove(CVisualOb* area, uint32_t flags, int x, int y) { (void)area, (void)flags, (void)x, (void)y; }
  virtual void OnKeyDown(CVisualOb* area, int key, int repeat, uint32_t flags) {
    (void)area, (void)key, (void)repeat, (void)flags;
  }
  virtual void OnKeyUp(CVisualOb* area, int key, int repeat, uint32_t flags) {
    (void)area, (void)key, (void)repeat, (void)flags;
  }
  virtual void OnWindowOpened(CVisualOb* area) { (void)area; }
  virtual void OnWindowClosed(CVisualOb* area) { (void)area; }
  virtual void GetSize(int& w, int& h) {
    w = 100;
    h = 100;
  }
  // Both rectangles of a new module: the drawing size plus the title strip.
  static void FitModuleRects(CUG* module, hasOwnerDrawn* drawn);
};

class Ctl_SelfDrawing : public CControl, public hasOwnerDrawn {
  DECLARE_SERIAL(Ctl_SelfDrawing)

public:
  static constexpr int32_t kRepaint = 28;
  explicit Ctl_SelfDrawing(Module_Info* type = nullptr) : CControl(type) {}
  void Init(bool loaded) override;
  void OnLineAdded(CPlug2*) override {}
  void OnLineRemoved(CPlug2*) override {}
  void Refresh() override { Repaint(); }
  void Repaint() { NotifyModule(kRepaint, 0); }
};

class Ctl_SelfDrawing2 : public CUG, public hasOwnerDrawn {
  DECLARE_SERIAL(Ctl_SelfDrawing2)

public:
  static constexpr int32_t kRepaint = 28;
  explicit Ctl_SelfDrawing2(Module_Info* type = nullptr) : CUG(type) {}
  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  tw::Rect GetRect(int32_t kind) override;
  void SetRect(int32_t kind, const tw::Rect& r) override;
  void OnLineRemoved(CPlug2*) override {}
  void Refresh() override { Repaint(); }
  void Repaint() { Notify(kRepaint, 0); }

private:
  tw::Rect m_panelRect{0, 0, 10, 10};
};

namespace tw {
void RegisterSelfDrawingClasses();
// A module type's document factory for class T.
template <class T>
CDocOb* MakeDocument(Module_Info* type) {
  return new T(type);
}
}  // namespace tw
