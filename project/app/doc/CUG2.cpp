/*
 * Adds a panel rectangle to the module base: it is read after the base's own fields, answered for
 * the panel kind, and announced to listeners only when changed.
 */
#include "project/app/doc/CUG2.h"

#include "base/Notifier.h"
#include "platform/classlib/CArchive.h"

IMPLEMENT_SERIAL(CUG2, CUG, 1)

void CUG2::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  ar >> m_panelRect.left >> m_panelRect.top >> m_panelRect.right >> m_panelRect.bottom;
}

tw::Rect CUG2::GetRect(int32_t kind) { return kind == tw::VK_PANEL ? m_panelRect : CUG::GetRect(kind); }

void CUG2::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind == tw::VK_PANEL && !(r == m_panelRect)) {
    m_panelRect = r;
    Notify(NC_RECT, tw::VK_PANEL);
  }
  CUG::SetRect(kind, r);
}
