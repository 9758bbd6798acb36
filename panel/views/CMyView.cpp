/*
 * Keeps a view's child objects matched to its container's modules and paints the skin background
 * behind them. Container notifications drive it: CMyView::OnNotify handles its own codes first,
 * then passes the others to CMyView_base, which adds, rebuilds or reopens children. The background
 * image is fetched on Open and again on a skin change, and PaintSelf draws whichever one is held.
 */
#include "panel/views/CMyView.h"

#include <algorithm>

#include "panel/views/CWndOb.h"
#include "panel/skins/SkinRegistry.h"
#include "panel/dialogs/dlg_vst_about.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"

namespace {

// Rounds down for negative values too, where % gives a negative remainder: FloorTo(-5, 100) has m
// = -5, corrected to 95, and returns -100.
int FloorTo(int v, int step) {
  int m = v % step;
  if (m < 0) m += step;
  return v - m;
}

}  // namespace

// --- CMyView_base ----------------------------------------------------------------------------

CMyView_base::CMyView_base(CContainer* container) : container_(container) {
  if (container_) container_->AddListener(this);
}

CMyView_base::~CMyView_base() {
  if (container_) container_->RemoveListener(this);
}

void CMyView_base::RequestSelect(CVisualOb* requester, bool takeFocus) {
  if (!takeFocus) return;
  if (requester && requester->IsMovable())
    requester->SetFocus();
  else
    SetFocus();
}

CVisualOb* CMyView_base::FindChildOwnedBy(intptr_t module) {
  // The owner is cast to CDocOb* before it becomes a number, because data carries a CDocOb address
  // and another base's address could differ.
  for (CVisualOb* child : *GetChildList())
    if (reinterpret_cast<intptr_t>(static_cast<CDocOb*>(child->GetOwner())) == module) return child;
  return nullptr;
}

void CMyView_base::AddModuleObject(CDocOb* module) {
  if (!module) return;
  CVisualOb* ob = module->CreateVisualObject(GetViewKind());
  // A module may have no visual object for this kind of view.
  if (!ob) return;
  AddOwnedChild(ob, false);
  ob->Open();
  KeepChildInside(ob);
}

void CMyView_base::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  if (container_ && source == static_cast<Notifier*>(container_) && (code == NC_DESTROYED || code == NC_GOING_AWAY)) {
    // The container goes before its view: the view forgets it.
    container_->RemoveListener(this);
    // Cleared so that the destructor does not call RemoveListener on a container that is gone.
    container_ = nullptr;
    return;
  }
  switch (code) {
    case NC_CHILD_CHANGED:
      // A changed module is replaced: its old object is deleted, then the added case builds a new
      // one, provided the source is this view's container.
      if (CVisualOb* child = FindChildOwnedBy(data)) DeleteChild(child);
      OnNotify(source, NC_CHILD_ADDED, data);
      return;
    case NC_PLUGS_CHANGED:
      if (CVisualOb* child = FindChildOwnedBy(data)) {
        if (child->IsOpen()) {
          child->Close();
          child->Open();
        }
        child->BringToFront();
      }
      return;
    case NC_CHILD_ADDED:
      if (container_ && source == static_cast<Notifier*>(container_)) AddModuleObject(reinterpret_cast<CDocOb*>(data));
      return;
    case NC_SKIN:
      // Walks a copy of the list, so closing and reopening children cannot upset the iteration if
      // it alters the list.
      for (CVisualOb* child : std::vector<CVisualOb*>(GetChildList()->begin(), GetChildList()->end()))
        if (child->IsOpen()) {
          child->Close();
          child->Open();
        }
      Invalidate(true);
      return;
    default: CPaintObject::OnNotify(source, code, data);
  }
}

// --- CMyView ---------------------------------------------------------------------------------

CMyView::CMyView(CContainer* container) : CMyView_base(container) {
  SetFlags(VOF_MOVABLE | VOF_FILL_ROW | VOF_FILL_COLUMN | VOF_OWNED_CHILD | 0x80, true);
}

CMyView::~CMyView() = default;

void CMyView::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  switch (code) {
    case 4: return;
    case 13:
      if (container_ && data) {
        // Here data is the address of a Point, which is read during the call and handed to the
        // container as this view kind's scroll position.
        const Point* p = reinterpret_cast<const Point*>(data);
        container_->SetScrollPosition(GetViewKind(), p->x, p->y);
      }
      return;
    // Breaks rather than returns: the new background must be loaded before the base class reopens
    // the children and invalidates the view.
    case NC_SKIN: LoadBackground(); break;
    default: break;
  }
  CMyView_base::OnNotify(source, code, data);
}

SkinInfo* CMyView::GetSkin() {
  if (container_) return GetSkinRegistry().FindSkin(container_->GetSkinName());
  return CMyView_base::GetSkin();
}

CString CMyView::GetAboutText() {
  CTonewrightDocBase* doc = container_ ? container_->GetDocument() : nullptr;
  return doc ? doc->GetAboutText() : CString();
}

void CMyView::OnContextMenu(platform::ui::Menu& menu, int, int) {
  if (!GetAboutText().IsEmpty()) menu.AppendMenu(0, kCmdAbout, "About...");
}

void CMyView::OnCommand(int id, int x, int y) {
  if (id == kCmdAbout) {
    ShowAbout();
    return;
  }
  CVisualOb::OnCommand(id, x, y);
}

void CMyView::ShowAbout() {
  CString text = GetAboutText();
  if (text.IsEmpty()) return;
  dlg_vst_about about(GetHostWnd());
  about.aboutText = text;
  about.Show();
}

void CMyView::Open() {
  LoadBackground();
  CMyView_base::Open();
}

void CMyView::LoadBackground() {
  SkinInfo* skin = GetSkin();
  tw::SkinImage image = skin ? skin->GetImage("background") : nullptr;
  // The image stays held here between paints, and its screen bitmap is prepared now because
  // painting falls back to the window colour without one.
  background_ = image;
  if (background_) background_->CreateScreenBitmap();
}

void CMyView::PaintSelf(CDC& dc) {
  if (!IsOpen()) return;
  PaintViewBackground(dc, background_.get());
}

void PaintViewBackground(CDC& dc, CAnimBitmap* image) {
  CRect c = dc.GetClipBox();
  const uint32_t window = platform::ui::GetSysColor(platform::ui::COLOR_WINDOW);
  const CBitmap* bits = image ? image->GetScreenBitmap() : nullptr;
  if (!bits) {
    dc.FillSolidRect(c, window);
    return;
  }
  // The frame size: the whole image unless its description gives one.
  const int w = std::max(1, image->Geometry().frameSizeGiven ? image->GetFrameWidth() : image->GetWidth());
  // At least 1 in both directions, since these sizes are the divisor in FloorTo and the step of
  // the tiling loops.
  const int h = std::max(1, image->Geometry().frameSizeGiven ? image->GetFrameHeight() : image->GetHeight());
  if (image->IsTiled()) {
    // Starts at the tile that covers the clip's edge, so a partial repaint lines up with earlier
    // ones: with w = 100 and a clip from 250, the first tile is at 200.
    for (int x = FloorTo(c.left, w); x < c.right; x += w)
      for (int y = FloorTo(c.top, h); y < c.bottom; y += h) dc.BitBlt(x, y, w, h, bits, 0, 0, SRCCOPY);
    return;
  }
  dc.BitBlt(0, 0, w, h, bits, 0, 0, SRCCOPY);
  // The strip below spans the clip's full width and the one at the right stops at h, so they do
  // not overlap. For a 300 by 200 image and a clip of 500 by 400, they cover (0, 200) to (500,
  // 400) and (300, 0) to (500, 200).
  if (c.bottom > h) dc.FillSolidRect(CRect(c.left, std::max<int>(c.top, h), c.right, c.bottom), window);
  if (c.right > w)
    dc.FillSolidRect(CRect(std::max<int>(c.left, w), c.top, c.right, std::min<int>(c.bottom, h)), window);
}
