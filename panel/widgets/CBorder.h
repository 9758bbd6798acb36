// CBorder: a windowless frame around one child (its group) with a
// one-pixel bevel.
//
// The border keeps a single child slot: adding a child puts it in the slot
// and lets go of the one there before (deleting it when the border owned
// it), so walking a border's children visits its group once, or nothing
// without one. The border keeps room for the group: its rectangle is never
// smaller than the group's preferred size plus the border width (3 with
// flag VOF_WIDE_BORDER, else 1), and the group fills the rest from (0, 0).
//
// It is the base of the module frame of the structure view. On the panel
// view (VK_PANEL) it draws nothing of its own; elsewhere the bevel is
// dark (the button-shadow colour) along the right and bottom edges and
// light grey along the left and top edges.
//
// GUI thread only.
#pragma once

#include "panel/widgets/CPaintObject.h"

// The wide border of a CBorder.
constexpr uint32_t VOF_WIDE_BORDER = 0x20;

class CBorder : public CPaintObject {
public:
  explicit CBorder(CUG* owner = nullptr) : CPaintObject(owner) {}
  ~CBorder() override;

  ChildList* GetChildList() override { return &slot_; }
  // Puts child in the slot (null empties it).
  void AddChild(CVisualOb* child, bool atFront) override;
  void SetRect(const Rect& r) override;
  Point GetPreferredSize() override;
  void PaintSelf(CDC& dc) override;

  // The child in the slot, or null.
  CVisualOb* GetGroup() const { return slot_.empty() ? nullptr : slot_.front(); }
  int GetBorderWidth() const { return HasFlags(VOF_WIDE_BORDER) ? 3 : 1; }

private:
  ChildList slot_;  // at most one entry
};
