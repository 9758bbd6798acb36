// Windowless containers for widgets assembled from several parts.
//
// CGroup places its children in a grid of rows and columns: it measures
// itself from the children's preferred sizes (every row and column carries
// its gap, the last ones too), hands spare width to the column of the last
// child that fills its column and spare height to the row of the last child
// that fills its row, and can draw a separator line in every row gap. It
// deletes only the children added as owned (AddOwnedChild or flag 0x100).
//
// GroupLoose keeps its children where they are placed.
#pragma once

#include <vector>

#include "panel/widgets/CPaintObject.h"

class CGroup : public WithChildren<CPaintObject> {
public:
  CGroup();
  ~CGroup() override;

  void AddItem(CVisualOb* child, int row, int column);
  void RemoveItem(CVisualOb* child);
  int GetRowCount() const { return lastRow_ + 1; }
  void SetSpacing(int columnSpacing, int rowSpacing) {
    columnSpacing_ = columnSpacing;
    rowSpacing_ = rowSpacing;
  }
  void SetRowLines(bool on) { rowLines_ = on; }

  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void RemoveChild(CVisualOb* child) override;
  void SetFocus() override;
  void SetRect(const Rect& r) override;
  Point GetPreferredSize() override;
  void PaintSelf(CDC& dc) override;

private:
  struct Item {
    CVisualOb* child;
    int row, column;
  };
  std::vector<Item> items_;
  int lastRow_ = -1;
  int rowSpacing_ = 4;
  int columnSpacing_ = 2;
  bool rowLines_ = false;
  std::vector<int> columnWidths_, rowHeights_;
};

class GroupLoose : public WithChildren<CPaintObject> {
public:
  GroupLoose() = default;
  ~GroupLoose() override { Close(); }

  CVisualOb* AddChild(CVisualOb* child) {
    CVisualOb::AddChild(child, false);
    return child;
  }
  using CPaintObject::AddChild;
  void SetFocus() override;
  void SetRect(const Rect& r) override;
  Point GetPreferredSize() override;
  // Moves the children so that the leftmost starts at x 0 and the topmost
  // at y 0 (by at most 999 pixels).
  void NormalizePositions();
};

// Gives the focus to the child with the lowest tab index (the highest
// while Shift is held); false when no child is in the tab order.
bool FocusFirstTabChild(CVisualOb& container);
