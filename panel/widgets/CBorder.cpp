/*
 * Sizes and paints a bevelled frame around a single child. SetRect and GetPreferredSize add the
 * same border width to the child's preferred size, so a parent that grants the preferred size sees
 * no further growth.
 */
#include "panel/widgets/CBorder.h"

#include <algorithm>

#include "platform/gfx/CDC.h"
#include "platform/ui/Input.h"
#include "project/CDocOb.h"

CBorder::~CBorder() {
  // Both calls belong here, because slot_ is gone by the time the base destructor runs.
  Close();
  DeleteOwnedChildren();
}

void CBorder::AddChild(CVisualOb* child, bool) {
  CVisualOb* old = GetGroup();
  // Without this test, adding the child already held would delete or detach it.
  if (old == child) return;
  if (old) {
    if (old->HasFlags(VOF_OWNED_CHILD))
      DeleteChild(old);
    else
      RemoveChild(old);
  }
  if (child) CVisualOb::AddChild(child, true);
}

void CBorder::SetRect(const Rect& r) {
  Rect fitted = r;
  if (CVisualOb* group = GetGroup()) {
    const int b = GetBorderWidth();
    const Point preferred = group->GetPreferredSize();
    // With border 3 and preferred width 50, a request for 40 becomes 53 and the group gets 50.
    fitted.right = fitted.left + std::max(fitted.Width(), preferred.x + b);
    fitted.bottom = fitted.top + std::max(fitted.Height(), preferred.y + b);
    group->SetRect({0, 0, fitted.Width() - b, fitted.Height() - b});
  }
  CPaintObject::SetRect(fitted);
}

CVisualOb::Point CBorder::GetPreferredSize() {
  CVisualOb* group = GetGroup();
  if (!group) return CPaintObject::GetPreferredSize();
  const int b = GetBorderWidth();
  const Point preferred = group->GetPreferredSize();
  return {preferred.x + b, preferred.y + b};
}

void CBorder::PaintSelf(CDC& dc) {
  if (GetViewKind() == tw::VK_PANEL) return;
  const Rect c = GetClientRect();
  CPen shadow(PS_SOLID, 1, platform::ui::GetSysColor(platform::ui::COLOR_BTNSHADOW));
  CPen light(PS_SOLID, 1, RGB(180, 180, 180));
  CPen* old = dc.SelectObject(&shadow);
  const POINT dark[] = {{c.right - 1, c.top}, {c.right - 1, c.bottom - 1}, {c.left, c.bottom - 1}};
  dc.Polyline(dark, 3);
  dc.SelectObject(&light);
  const POINT bright[] = {{c.left, c.bottom - 1}, {c.left, c.top}, {c.right - 1, c.top}};
  dc.Polyline(bright, 3);
  // The old pen goes back before the local pens are destroyed.
  dc.SelectObject(old);
}
