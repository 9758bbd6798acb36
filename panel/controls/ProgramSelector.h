// CPatchSelDecorator: the program selector strip above the panel of a
// module with program memory.
//
// The strip holds, left to right: arrows to the previous and next program
// (when the module has "Program"), the program name with a drop-down list
// of programs (when it has "Program Name"), the MIDI channel (when it has
// "Channel"), a "FILE" menu (banks and instruments) and a " COPY" button.
// Each item is a widget whose menu mapper acts on the module when the
// widget is let go. The strip takes as many 24-pixel lines as its items
// need at the decorator's width; the wrapped view fills the rest below.
//
// Items are kept in a grid list: the strip's items in row 0, columns in
// strip order; the wrapped view in row 1, column 0. The strip items take
// tab indexes 1, 2, ... and the wrapped view 0, so the focus goes to the
// view first.
//
// GUI thread only.
#pragma once

#include <vector>

#include "panel/widgets/CPaintObject.h"

class CDocOb;

class CPatchSelDecorator : public WithChildren<CPaintObject> {
public:
  // The height of one line of the strip.
  static constexpr int kLineHeight = 24;
  // The width of the program name's edit box in characters.
  static constexpr int kNameChars = 15;

  struct group_item {
    CVisualOb* ob;
    int row, column;
  };

  // Builds the strip for the module (not owned; it outlives the panel).
  explicit CPatchSelDecorator(CDocOb* module);
  ~CPatchSelDecorator() override;

  // Adds ob as an owned child at the back, at (row, column) of the grid.
  void AddItem(CVisualOb* ob, int row, int column);
  const std::vector<group_item>& GetItems() const { return items_; }
  // The object of row 1 (the wrapped view), or null.
  CVisualOb* GetWrappedView() const;

  void SetFocus() override;
  // The wrapped view's preferred size, taller by the strip laid out at
  // that width.
  Point GetPreferredSize() override;
  // A move keeps the layout; a new size lays the strip out again and gives
  // the wrapped view the rest below it.
  void SetRect(const Rect& r) override;
  void RemoveChild(CVisualOb* child) override;
  // White behind the strip; the items draw over it.
  void PaintSelf(CDC& dc) override;
  // The children are kept to their rectangles: a contents view paints its
  // background over the whole area it is asked to repaint.
  void Draw(CDC& dc) override;

  // The strip's height at width; places the items when place is set.
  int LayoutStrip(int width, bool place);

private:
  std::vector<group_item> items_;
  int spare_ = 0;
  int gap_ = 0;  // between strip items
};
