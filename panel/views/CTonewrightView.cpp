/*
 * Implements the top view of the tree, which passes its size on to its first child. CreateWindow
 * needs the child in place beforehand, since it sizes the child and then opens the tree.
 */
#include "panel/views/CTonewrightView.h"

#include "panel/skins/SkinRegistry.h"

CTonewrightViewBase::CTonewrightViewBase(int viewKind) : viewKind_(viewKind) {
  skin_ = GetSkinRegistry().FindSkin("default");
}

CTonewrightViewBase::~CTonewrightViewBase() { Close(); }

CVisualOb* CTonewrightViewBase::GetChild() {
  ChildList* list = GetChildList();
  return list->empty() ? nullptr : list->front();
}

CTonewrightViewVST::CTonewrightViewVST() : CTonewrightViewBase(128) { SetFlags(VOF_NO_SCROLLING_FRAME, true); }

bool CTonewrightViewVST::CreateWindow(platform::ui::Context& context) {
  if (!CreateTop(context)) return false;
  if (CVisualOb* child = GetChild()) child->SetRect(GetClientRect());
  Open();
  return true;
}

void CTonewrightViewVST::SetRect(const Rect& r) {
  // The child is placed relative to this window: (10, 20, 210, 120) becomes (0, 0, 200, 100).
  if (CVisualOb* child = GetChild()) child->SetRect(r.AtOrigin());
  CWndOb::SetRect(r);
}

CVisualOb::Point CTonewrightViewVST::GetPreferredSize() {
  CVisualOb* child = GetChild();
  return child ? child->GetPreferredSize() : CWndOb::GetPreferredSize();
}
