/*
 * Ties the life of an embedded module panel to the sub-panel object that shows it. Open subscribes
 * to the portal, looks up the target, subscribes to that too and has it build its panel here as a
 * child; Close undoes these steps and deletes the child. The rectangle travels both ways: SetRect
 * writes it to the portal, and a rectangle notice from the portal comes back through OnNotify.
 * ForgetTarget keeps the subscription and target_ in step wherever the target is dropped.
 */
#include "panel/views/SubPanel.h"

#include "base/Notifier.h"
#include "panel/skins/SkinRegistry.h"
#include "project/CUG.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/panel/CPortal.h"

namespace {
// The embedded panel lies this far inside the sub-panel on every side.
constexpr int kInset = 4;
}  // namespace

CPortalWnd::CPortalWnd(CPortal* portal) : portal_(portal) {
  SetFlags(0x720, true);
  if (portal_) {
    // The base SetRect is used so that the rectangle just read from the portal is not written back
    // to it.
    const tw::Rect r = portal_->GetRect(tw::VK_PANEL);
    CPaintObject::SetRect(Rect{r.left, r.top, r.right, r.bottom});
  }
}

CPortalWnd::~CPortalWnd() {
  if (portal_ && listeningPortal_) portal_->RemoveListener(this);
  ForgetTarget();
}

CVisualOb* CPortalWnd::Create(CPortal* portal) { return new CPortalWnd(portal); }

CVisualOb* CPortalWnd::GetEmbedded() {
  ChildList* children = GetChildList();
  return children && !children->empty() ? children->front() : nullptr;
}

void CPortalWnd::Open() {
  if (IsOpen()) return;
  if (portal_ && !listeningPortal_) {
    portal_->AddListener(this);
    listeningPortal_ = true;
  }
  // Picks up a selection change made while this object was not listening.
  if (portal_) SetSelected(portal_->IsSelected());
  target_ = portal_ ? portal_->FindTarget() : nullptr;
  if (target_) {
    target_->AddListener(this);
    target_->OpenPanel(this);
    FitChild();
  }
  CPaintObject::Open();
}

void CPortalWnd::FitChild() {
  CVisualOb* child = GetEmbedded();
  if (!child) return;
  const Rect c = GetClientRect();
  // A client area of 200 by 100 puts the child at (4, 4) to (196, 96), so 192 by 88.
  child->SetRect(Rect{c.left + kInset, c.top + kInset, c.right - kInset, c.bottom - kInset});
}

void CPortalWnd::SetRect(const Rect& r) {
  CPaintObject::SetRect(r);
  // The notice this may cause is handled in OnNotify with the base SetRect, so the two do not call
  // each other endlessly.
  if (portal_) portal_->SetRect(tw::VK_PANEL, tw::Rect{r.left, r.top, r.right, r.bottom});
  FitChild();
}

void CPortalWnd::ForgetTarget() {
  if (target_) target_->RemoveListener(this);
  target_ = nullptr;
}

void CPortalWnd::Close() {
  if (portal_ && listeningPortal_) {
    portal_->RemoveListener(this);
    listeningPortal_ = false;
  }
  ForgetTarget();
  CloseChildren();
  while (CVisualOb* child = GetEmbedded()) DeleteChild(child);
  CPaintObject::Close();
}

void CPortalWnd::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  const bool fromTarget = target_ && source == static_cast<Notifier*>(target_);
  const bool fromPortal = portal_ && source == static_cast<Notifier*>(portal_);
  if (fromTarget && (code == NC_GOING_AWAY || code == NC_DESTROYED)) {
    ForgetTarget();
    CloseChildren();
    while (CVisualOb* child = GetEmbedded()) DeleteChild(child);
    Invalidate(true);
    return;
  }
  if (fromPortal && code == CPortal::kSettingsChanged) {
    ForgetTarget();  // the new choice shows the next time this opens
    return;
  }
  if (fromPortal && (code == NC_GOING_AWAY || code == NC_DESTROYED)) {
    // Unsubscribing and clearing portal_ come first, because DeleteChild runs the destructor,
    // which would otherwise turn to the portal again. Without a parent the object lives on with no
    // portal.
    portal_->RemoveListener(this);
    listeningPortal_ = false;
    portal_ = nullptr;
    ForgetTarget();
    if (parent_) parent_->DeleteChild(this);  // deletes this object
    return;
  }
  if (fromPortal && code == NC_RECT && data == tw::VK_PANEL) {
    const tw::Rect r = portal_->GetRect(tw::VK_PANEL);
    CPaintObject::SetRect(Rect{r.left, r.top, r.right, r.bottom});
    FitChild();
    return;
  }
  CPaintObject::OnNotify(source, code, data);
}

SkinInfo* CPortalWnd::GetSkin() {
  // A null target or one that is not a container fails the cast and, like an unknown skin name,
  // falls through to the base skin.
  if (auto* container = dynamic_cast<CContainer*>(target_))
    if (SkinInfo* skin = GetSkinRegistry().FindSkin(container->GetSkinName())) return skin;
  return CPaintObject::GetSkin();
}

int CPortalWnd::GetScrollMode() { return portal_ ? portal_->GetScrollMode() : 0; }
