#include "platform/ui/MenuLayout.h"

#include <algorithm>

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
  const int limit = std::max(maxHeight - 4, kItemHeight + 4);
  int x = 0, y = 2, bottom = 0;
  for (const MenuItem& item : menu.Items()) {
    const int h = item.IsSeparator() ? kSeparatorHeight : kItemHeight;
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
  const int x = std::clamp(at.x, 0, std::max(0, screen.cx - size.cx - 2));
  const int y = at.y + size.cy + 2 > screen.cy ? std::max(0, at.y - size.cy) : at.y;
  return Rect::FromSize(x, y, size.cx, size.cy);
}

int StepMenu(const Menu& menu, int hover, int dir) {
  const int n = static_cast<int>(menu.Items().size());
  for (int k = 1; k <= n; ++k) {
    const int i = ((hover < 0 ? (dir > 0 ? -1 : 0) : hover) + dir * k + n * 2) % n;
    if (menu.Items()[i].IsSelectable()) return i;
  }
  return hover;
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
      dc.SelectObject(old);
    }
  }
}

}  // namespace platform::ui
