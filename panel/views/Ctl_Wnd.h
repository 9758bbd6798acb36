// Ctl_Wnd: the frame that shows a module which is not a panel control of
// its own: a border around a one-column grid holding the module's title
// bar and, in the structure view, one label per visible pin.
//
// The frame is built when it opens: it listens to its module, makes the
// grid, asks the module to fill it (CUG::PopulateVisualObject, which adds
// children through AddChild: each goes into the next row of the grid) and
// sizes itself to the grid at the module's position. Closing deletes the
// grid and its contents, so every open rebuilds them.
//
// The border is one pixel wide (three with visual flag 0x20); on the panel
// it paints nothing, so the margin shows what lies behind.
//
// Modules keep no rectangle of their own on the panel; there the frame
// keeps its rectangle itself.
//
// GUI thread only.
#pragma once

#include "panel/widgets/CPaintObject.h"

class CGroup;

class Ctl_Wnd : public WithChildren<CPaintObject> {
public:
  explicit Ctl_Wnd(CUG* module);
  ~Ctl_Wnd() override;

  // Code 10 is left to the title bar; code 9 also reaches every pin label
  // as code 46.
  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void Open() override;
  void Close() override;
  // The border's placing of the grid, then code 45 to every pin label.
  void SetRect(const Rect& r) override;
  Rect GetRect() override;
  // The grid's preferred size plus the border.
  Point GetPreferredSize() override;
  // Into the grid's next row, column 0 (before the grid exists: the frame).
  void AddChild(CVisualOb* child, bool atFront) override;
  void PaintSelf(CDC& dc) override;
  // The module's double-click operation.
  void OnLButtonDblClkSelf(unsigned flags, int x, int y) override;

  int BorderWidth() const { return HasFlags(0x20) ? 3 : 1; }
  CGroup* GetGrid() const { return grid_; }
  // Sends code to every pin label of the grid.
  void NotifyPlugWnds(int32_t code);

private:
  CGroup* grid_ = nullptr;  // an owned child while open
  bool ownRect_ = false;    // the module keeps no rectangle for this view
};
