// Ctl_SelfDrawing, Ctl_SelfDrawing2: modules that paint their own area of a
// frame and handle the mouse and keys in it (envelope editor, SoundFont
// selectors, keyboards, consoles, wave-shape editors).
//
// Both draw into a child window of their own through their hasOwnerDrawn
// part (project/ui/hasOwnerDrawn.h). Ctl_SelfDrawing is a panel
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
#include "project/ui/hasOwnerDrawn.h"

class Ctl_SelfDrawing : public CControl, public hasOwnerDrawn {
  DECLARE_SERIAL(Ctl_SelfDrawing)

public:
  explicit Ctl_SelfDrawing(Module_Info* type = nullptr)
      : CControl(type), hasOwnerDrawn(static_cast<CUG*>(this), true) {}
  void Init(bool loaded) override;
  // The frame's usual contents, then the drawing area.
  void PopulateVisualObject(CVisualOb* frame) override;
  void OnLineAdded(CPlug2*) override {}
  void OnLineRemoved(CPlug2*) override {}
  void Refresh() override { Repaint(); }
  void Repaint() { NotifyModule(kOwnerDrawnRepaint, 0); }
};

class Ctl_SelfDrawing2 : public CUG, public hasOwnerDrawn {
  DECLARE_SERIAL(Ctl_SelfDrawing2)

public:
  explicit Ctl_SelfDrawing2(Module_Info* type = nullptr) : CUG(type), hasOwnerDrawn(this, true) {}
  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  void PopulateVisualObject(CVisualOb* frame) override;
  tw::Rect GetRect(int32_t kind) override;
  void SetRect(int32_t kind, const tw::Rect& r) override;
  void OnLineRemoved(CPlug2*) override {}
  void Refresh() override { Repaint(); }
  void Repaint() { Notify(kOwnerDrawnRepaint, 0); }

private:
  tw::Rect m_panelRect{0, 0, 10, 10};
};

namespace tw {
void RegisterSelfDrawingClasses();
// Visual-object flag 0x20 on a frame: the drawing area inside it fills the
// frame's stored size instead of asking for the module's drawing size.
// Returns the frame (of module, whose panel sets the flag).
CVisualOb* CompactFrame(CDocOb* module, CVisualOb* frame);
// A module type's document factory for class T.
template <class T>
CDocOb* MakeDocument(Module_Info* type) {
  return new T(type);
}
}  // namespace tw
