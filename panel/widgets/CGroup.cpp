/*
 * Sizes and places widgets, either in a measured grid or at positions of their own, and picks the
 * child that takes the focus. In the grid, GetPreferredSize is also the measuring step: it refills
 * the column widths and row heights that SetRect then stretches and places children by, and that
 * PaintSelf uses for its lines. items_ runs beside the child list, so removing a child clears its
 * grid entry as well. The loose group keeps each child's corner and takes only the size from the
 * child's preference.
 */
#include "panel/widgets/CGroup.h"

#include <algorithm>

#include "platform/gfx/CDC.h"
#include "platform/ui/Context.h"
#include "platform/ui/Input.h"

using platform::ui::Point;
using platform::ui::Rect;

bool FocusFirstTabChild(CVisualOb& container) {
  VisualState* state = container.GetVisualState();
  bool shift = state && state->ui && state->ui->IsKeyDown(platform::ui::VK_SHIFT);
  CVisualOb* best = nullptr;
  if (CVisualOb::ChildList* list = container.GetChildList())
    for (CVisualOb* c : *list) {
      int t = c->GetTabIndex();
      if (t < 0) continue;
      // The comparison is strict, so among equal indexes the first in the child list wins, with or
      // without Shift.
      if (!best || (shift ? t > best->GetTabIndex() : t < best->GetTabIndex())) best = c;
    }
  if (!best) return false;
  best->SetFocus();
  return true;
}

CGroup::CGroup() { SetFlags(VOF_AUTO_SIZE | VOF_MENU_TO_PARENT, true); }

CGroup::~CGroup() { Close(); }

void CGroup::AddItem(CVisualOb* child, int row, int column) {
  if (!child || row < 0 || column < 0) return;
  CVisualOb::AddChild(child, false);
  items_.push_back({child, row, column});
  // lastRow_ only rises: removing items does not lower GetRowCount.
  lastRow_ = std::max(lastRow_, row);
}

void CGroup::RemoveItem(CVisualOb* child) {
  items_.erase(std::remove_if(items_.begin(), items_.end(), [child](const Item& i) { return i.child == child; }),
               items_.end());
}

void CGroup::RemoveChild(CVisualOb* child) {
  // A child that leaves the list leaves the grid too, so no item names a
  // deleted object.
  RemoveItem(child);
  CPaintObject::RemoveChild(child);
}

void CGroup::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  CPaintObject::OnNotify(source, code, data);
  if (code == VN_DESTROYED || code == VN_GOING_AWAY)
    if (auto* ob = dynamic_cast<CVisualOb*>(source)) RemoveItem(ob);
}

void CGroup::SetFocus() {
  if (!FocusFirstTabChild(*this)) CPaintObject::SetFocus();
}

Point CGroup::GetPreferredSize() {
  columnWidths_.clear();
  rowHeights_.clear();
  for (const Item& item : items_) {
    Point size = item.child->GetPreferredSize();
    // A row or column left unused between used ones gets size 0, yet its gap still counts in the
    // total.
    if (static_cast<int>(rowHeights_.size()) <= item.row) rowHeights_.resize(item.row + 1, 0);
    if (static_cast<int>(columnWidths_.size()) <= item.column) columnWidths_.resize(item.column + 1, 0);
    rowHeights_[item.row] = std::max(rowHeights_[item.row], size.y);
    columnWidths_[item.column] = std::max(columnWidths_[item.column], size.x);
  }
  Point total;
  // Columns of 30 and 50 with the default gap of 2 give 30 + 2 + 50 + 2 = 84.
  for (int w : columnWidths_) total.x += w + columnSpacing_;
  for (int h : rowHeights_) total.y += h + rowSpacing_;
  return total;
}

void CGroup::SetRect(const Rect& requested) {
  Rect current = GetRect();
  Rect r = requested;
  // A pure move needs no layout, because the children are placed relative to the group's corner.
  if (r.Width() == current.Width() && r.Height() == current.Height()) {
    CPaintObject::SetRect(r);
    return;
  }
  int stretchColumn = -1, stretchRow = -1;
  for (const Item& item : items_) {
    if (item.child->HasFlags(VOF_FILL_COLUMN)) stretchColumn = item.column;
    if (item.child->HasFlags(VOF_FILL_ROW)) stretchRow = item.row;
  }
  // Measuring again drops the stretch left by an earlier layout; otherwise spare space would pile
  // up with each resize.
  Point preferred = GetPreferredSize();
  // With a preferred width of 84, a request for 100 gives 16 to the stretch column, while a
  // request for 60 is raised to 84.
  int extraW = r.Width() - preferred.x;
  if (extraW < 0)
    r.right = r.left + preferred.x;
  else if (stretchColumn >= 0 && stretchColumn < static_cast<int>(columnWidths_.size()))
    columnWidths_[stretchColumn] += extraW;
  int extraH = r.Height() - preferred.y;
  if (extraH < 0)
    r.bottom = r.top + preferred.y;
  else if (stretchRow >= 0 && stretchRow < static_cast<int>(rowHeights_.size()))
    rowHeights_[stretchRow] += extraH;
  CPaintObject::SetRect(r);

  for (const Item& item : items_) {
    CVisualOb* child = item.child;
    Point size = child->GetPreferredSize();
    int W = columnWidths_[item.column], H = rowHeights_[item.row];
    // By default a child sits at the left of its cell and is centred vertically: 14 high in a row
    // of 20 gives y 3.
    int x = 0, w = size.x, y = (H - size.y) / 2, h = size.y;
    if (child->HasFlags(VOF_FILL_COLUMN)) {
      w = W;
    } else if (child->HasFlags(VOF_CENTRE_IN_CELL)) {
      x = (W - size.x) / 2;
    }
    if (child->HasFlags(VOF_FILL_ROW)) {
      y = 0;
      h = H;
    }
    for (int c = 0; c < item.column; ++c) x += columnWidths_[c] + columnSpacing_;
    for (int rr = 0; rr < item.row; ++rr) y += rowHeights_[rr] + rowSpacing_;
    child->SetRect(Rect::FromSize(x, y, w, h));
  }
}

void CGroup::PaintSelf(CDC& dc) {
  if (!rowLines_) return;
  CPen pen(PS_SOLID, 1, RGB(200, 200, 200));
  CPen* old = dc.SelectObject(&pen);
  int width = GetRect().Width();
  int y = 0;
  for (int h : rowHeights_) {
    y += h + rowSpacing_;
    // The line runs through the middle of the gap: a first row of 20 with gap 4 puts it at y 22.
    dc.MoveTo(0, y - rowSpacing_ / 2);
    dc.LineTo(width, y - rowSpacing_ / 2);
  }
  dc.SelectObject(old);
}

void GroupLoose::SetFocus() {
  if (!FocusFirstTabChild(*this)) CPaintObject::SetFocus();
}

void GroupLoose::SetRect(const Rect& r) {
  CPaintObject::SetRect(r);
  for (CVisualOb* child : *GetChildList()) {
    Rect c = child->GetRect();
    Point size = child->GetPreferredSize();
    child->SetRect(Rect::FromSize(c.left, c.top, size.x, size.y));
  }
}

Point GroupLoose::GetPreferredSize() {
  Point size;
  for (CVisualOb* child : *GetChildList()) {
    Rect c = child->GetRect();
    Point p = child->GetPreferredSize();
    // Measured from (0, 0), not from the leftmost child: one at x 10 that prefers 30 needs a width
    // of 40.
    size.x = std::max(size.x, c.left + p.x);
    size.y = std::max(size.y, c.top + p.y);
  }
  return size;
}

void GroupLoose::NormalizePositions() {
  // Leftmost corners at 12 and 40 move to 0 and 28; a lone child at 1200 moves only to 201.
  int mx = 999, my = 999;
  for (CVisualOb* child : *GetChildList()) {
    Rect c = child->GetRect();
    mx = std::min(mx, c.left);
    my = std::min(my, c.top);
  }
  for (CVisualOb* child : *GetChildList()) child->Translate(-mx, -my);
}
