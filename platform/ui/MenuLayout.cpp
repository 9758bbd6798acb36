/*
 * Lays out a popup menu, places it on the screen, works out what keys do to it and paints it. The
 * constructor fixes one rectangle for each entry; hit testing, sideways key steps and drawing read
 * those, so a layout must be used with the menu it was built from, unchanged. Nothing here
 * remembers the lit entry: the caller holds its index, hands it in as hover and takes the new one
 * from PressMenuKey.
 */
#include "platform/ui/MenuLayout.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gfx/CDC.h"
#include "platform/gfx/GdiObjects.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"

namespace platform::ui {

MenuLayout::MenuLayout(const Menu& menu, int maxHeight) {
  CBitmap probe;
  probe.Create(1, 1);
  CDC measure(probe);
  int width = 100;
  for (const MenuItem& item : menu.Items()) {
    if (!item.IsSeparator())
      width = std::max(width, static_cast<int>(measure.GetTextExtent(item.text).cx) + kTextLeft + 20);
  }
  // The lower bound of 24 leaves room for one 20-pixel entry with its 2-pixel borders, however
  // small maxHeight is.
  const int limit = std::max(maxHeight - 4, kItemHeight + 4);
  int x = 0, y = 2, bottom = 0;
  for (const MenuItem& item : menu.Items()) {
    const int h = item.IsSeparator() ? kSeparatorHeight : kItemHeight;
    // With maxHeight 100 the limit is 96: entries start at 2, 22, 42 and 62, and a fifth at 82
    // would need 104, so it opens a new column. The y > 2 test keeps a column from being left
    // empty.
    if (y + h + 2 > limit && y > 2) {
      x += width;
      y = 2;
    }
    items.push_back({x, y, x + width, y + h});
    y += h;
    bottom = std::max(bottom, y);
  }
  size = {x + width, bottom + 2};
}

int MenuLayout::IndexAt(Point p) const {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].Contains(p)) return static_cast<int>(i);
  }
  return -1;
}

Rect PlaceMenu(Point at, Size size, Size screen) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires; a menu
  // wider than the screen starts at 0.
  const int x = std::clamp(at.x, 0, std::max(0, screen.cx - size.cx - 2));
  const int y = at.y + size.cy + 2 > screen.cy ? std::max(0, at.y - size.cy) : at.y;
  return Rect::FromSize(x, y, size.cx, size.cy);
}

int StepMenu(const Menu& menu, int hover, int dir) {
  const int n = static_cast<int>(menu.Items().size());
  for (int k = 1; k <= n; ++k) {
    // From -1 going down the base is -1, so k = 1 gives entry 0; going up the base is 0, giving n
    // - 1. Adding 2n keeps the sum from going negative before the remainder. At k = n a search
    // that began on an entry is back at it, and an empty menu never enters the loop.
    const int i = ((hover < 0 ? (dir > 0 ? -1 : 0) : hover) + dir * k + n * 2) % n;
    if (menu.Items()[i].IsSelectable()) return i;
  }
  return hover;
}

int MenuStartEntry(const Menu& menu) {
  int start = -1;
  for (size_t i = 0; i < menu.Items().size(); ++i) {
    const MenuItem& item = menu.Items()[i];
    if (!item.IsChecked() || !item.IsSelectable()) continue;
    if (start >= 0) return -1;
    start = static_cast<int>(i);
  }
  return start;
}

namespace {

// The selectable entry beside hover in the next column (dir +1 right, -1
// left), nearest its height; hover when there is none.
int AcrossMenu(const Menu& menu, const MenuLayout& layout, int hover, int dir) {
  if (hover < 0 || hover >= static_cast<int>(layout.items.size())) return StepMenu(menu, -1, 1);
  const Rect& at = layout.items[static_cast<size_t>(hover)];
  // Columns are equally wide, so one width sideways from the entry's centre lands in the middle of
  // the next column: from 0..100, x = 50 + 100 = 150. Beyond the outer columns no entry matches
  // and hover stays.
  const Point target{at.left + at.Width() / 2 + dir * at.Width(), at.top + at.Height() / 2};
  int best = hover, bestGap = 1 << 30;
  for (size_t i = 0; i < layout.items.size() && i < menu.Items().size(); ++i) {
    const Rect& r = layout.items[i];
    if (!menu.Items()[i].IsSelectable() || target.x < r.left || target.x >= r.right) continue;
    const int gap = std::abs((r.top + r.bottom) / 2 - target.y);
    if (gap < bestGap) bestGap = gap, best = static_cast<int>(i);
  }
  return best;
}

}  // namespace

MenuKeyResult PressMenuKey(const Menu& menu, const MenuLayout& layout, int hover, unsigned vk) {
  MenuKeyResult r;
  r.hover = hover;
  switch (vk) {
    case VK_ESCAPE: r.close = true; break;
    case VK_DOWN: r.hover = StepMenu(menu, hover, 1); break;
    case VK_UP: r.hover = StepMenu(menu, hover, -1); break;
    case VK_RIGHT: r.hover = AcrossMenu(menu, layout, hover, 1); break;
    case VK_LEFT: r.hover = AcrossMenu(menu, layout, hover, -1); break;
    case VK_HOME: r.hover = StepMenu(menu, -1, 1); break;
    case VK_END: r.hover = StepMenu(menu, -1, -1); break;
    case VK_RETURN:
    case VK_SPACE:
      // Without a selectable lit entry, Return and Space leave the menu open.
      if (hover >= 0 && hover < static_cast<int>(menu.Items().size()) &&
          menu.Items()[static_cast<size_t>(hover)].IsSelectable()) {
        r.close = true;
        r.chosen = menu.Items()[static_cast<size_t>(hover)].id;
      }
      break;
    default: break;
  }
  return r;
}

void DrawMenu(CDC& dc, const Menu& menu, const MenuLayout& layout, int hover) {
  dc.FillSolidRect(CRect(0, 0, layout.size.cx, layout.size.cy), GetSysColor(COLOR_MENU));
  dc.SetBkMode(TRANSPARENT);
  for (size_t i = 0; i < menu.Items().size() && i < layout.items.size(); ++i) {
    const MenuItem& item = menu.Items()[i];
    const CRect r = ToCRect(layout.items[i]);
    if (item.IsSeparator()) {
      dc.FillSolidRect(r.left + 4, r.top + r.Height() / 2, r.Width() - 8, 1, GetSysColor(COLOR_BTNSHADOW));
      continue;
    }
    const bool lit = static_cast<int>(i) == hover && item.IsSelectable();
    if (lit) dc.FillSolidRect(r, GetSysColor(COLOR_HIGHLIGHT));
    const COLORREF text = item.IsGrayed() ? GetSysColor(COLOR_GRAYTEXT)
                          : lit           ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                          : GetSysColor(COLOR_MENUTEXT);
    dc.SetTextColor(text);
    RECT tr{r.left + MenuLayout::kTextLeft, r.top, r.right - 4, r.bottom};
    dc.DrawText(item.text, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (item.IsChecked()) {
      // A check mark drawn as two strokes.
      CPen pen(PS_SOLID, 2, text);
      CPen* old = dc.SelectObject(&pen);
      const int cy = r.top + r.Height() / 2;
      dc.MoveTo(r.left + 6, cy);
      dc.LineTo(r.left + 9, cy + 3);
      dc.LineTo(r.left + 15, cy - 4);
      // The old pen goes back before the local pen is destroyed at the end of this block.
      dc.SelectObject(old);
    }
  }
}

}  // namespace platform::ui
