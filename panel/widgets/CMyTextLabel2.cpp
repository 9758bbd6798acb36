/*
 * Shows text or a list entry, and on a click puts a temporary editor of the same size over it. A
 * press takes the capture, and the release opens the editor only if the capture is still held. The
 * editor is attached to the same features as the display, so no result is copied back: a change
 * returns through OnFeatureValueChanged, which repaints. CMyListEntry shares the painting and the
 * search for a host, but opens a drop-down list instead of an edit box.
 */
#include "panel/widgets/CMyTextLabel2.h"

#include "base/Conversion.h"
#include "panel/widgets/CMyCombobox.h"
#include "panel/widgets/CMyEdit.h"
#include "panel/skins/FontSelection.h"
#include "panel/skins/SkinFontInfo.h"
#include "panel/skins/SkinInfo.h"
#include "platform/gfx/CDC.h"

namespace {

// Visual-object flags of the text labels.
constexpr uint32_t kLabelFlags = VOF_FILL_COLUMN | 0x20 | 0x80 | VOF_OWNED_CHILD | VOF_FILL_ROW;
constexpr uint32_t kReadOnly = 0x40;
// The text sits this far inside the label's edges.
constexpr int kTextInset = 3;
// The panel view, where the user sizes the label.
constexpr int kPanelView = 128;
const CString kSample = "8888.8";

void FillStyleFeature(feature_info& info, generic_control* control) {
  info.SetControl("Style", 0, SkinInfo::kStyleChoices, control, 0);
}

}  // namespace

// --- CMyTextLabel2 -----------------------------------------------------------

CMyTextLabel2::CMyTextLabel2() { SetFlags(kLabelFlags, true); }

bool CMyTextLabel2::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: info.SetControl("Text", 1, "", &text_, 1); return true;
    case 1: FillStyleFeature(info, &style_); return true;
    case 2: info.SetControl("Mode", 0, "Normal,Read-Only", &mode_, 0); return true;
    case 3: info.SetControl("Multiline", 4, "", &multiline_, 0); return true;
    default: return false;
  }
}

void CMyTextLabel2::OnFeatureValueChanged(generic_control* control) {
  // The mode is left out because it changes nothing that is drawn; it is read at the next press.
  if (control == &text_ || control == &style_ || control == &multiline_) Invalidate(true);
}

CVisualOb::Point CMyTextLabel2::SampleExtent() {
  // The extent comes from a fixed sample and not from the text shown, so the preferred size stays
  // the same while the text is edited.
  std::shared_ptr<CFont> font = WidgetStyle(*this, SkinInfo::StyleNameForIndex(style_.GetBoundValue())).GetFont();
  platform::ui::Size s = platform::ui::MeasureText(font.get(), kSample.str());
  return {s.cx, s.cy};
}

CVisualOb::Point CMyTextLabel2::GetPreferredSize() {
  if (GetViewKind() == kPanelView) return {4, 4};
  return SampleExtent();
}

void CMyTextLabel2::PaintWrapped(CDC& dc, const CString& text) {
  FontSelection font(GetSkin(), dc, style_.GetBoundValue());
  const SkinFontInfo* style = font.GetStyle();
  CRect r = platform::ui::ToCRect(GetClientRect());
  // A label of 40 by 20 leaves 3..37 by 3..17 for the text. One that is 6 or less in either
  // direction has no room left and paints nothing.
  r.DeflateRect(kTextInset, kTextInset);
  if (r.right <= r.left || r.bottom <= r.top) return;
  // A negative background means that the style has none, and what lies behind shows through.
  if (style->background >= 0) dc.FillSolidRect(r, static_cast<COLORREF>(style->background));
  // Without this flag DrawText would take an ampersand as a mark to underline the next letter.
  unsigned format = DT_NOPREFIX;
  format |= (style->flags & SkinFontInfo::kCentre)  ? DT_CENTER
            : (style->flags & SkinFontInfo::kRight) ? DT_RIGHT
                                                    : DT_LEFT;
  format |= multiline_.GetBoundValue() ? DT_WORDBREAK : DT_SINGLELINE;
  dc.SetBkMode(TRANSPARENT);
  dc.DrawText(text.str(), &r, format);
}

void CMyTextLabel2::PaintSelf(CDC& dc) { PaintWrapped(dc, text_.GetBoundValue()); }

void CMyTextLabel2::OnLButtonDownSelf(unsigned flags, int x, int y) {
  // The capture doubles as the sign that this press may open the editor. A read-only label does
  // not take it, so its release goes to the base class.
  if (!HasFlags(kReadOnly) && mode_.GetBoundValue() == kModeNormal) SetCapture();
  CPaintObject::OnLButtonDownSelf(flags, x, y);
}

// Climbs to the nearest ancestor that has a child list, since the editor must be added as a child
// there. On null, where is left untouched.
CVisualOb* CMyTextLabel2::EditorHost(Rect& where) {
  CVisualOb* host = GetParent();
  while (host && !host->GetChildList()) host = host->GetParent();
  if (!host) return nullptr;
  Point origin{0, 0};
  MapPointTo(host, origin);
  const Rect r = GetRect();
  where = Rect::FromSize(origin.x, origin.y, r.Width(), r.Height());
  return host;
}

void CMyTextLabel2::OnLButtonUpSelf(unsigned flags, int x, int y) {
  if (GetCapture() != this) {
    CPaintObject::OnLButtonUpSelf(flags, x, y);
    return;
  }
  // Given back before the editor exists, so that the mouse is free for it.
  ReleaseCapture();
  Rect where;
  CVisualOb* host = EditorHost(where);
  if (!host) return;
  auto* edit = new CMyEdit2;
  // The qualified call goes straight to the base version, past any override in the edit box, which
  // is not open yet.
  edit->CVisualOb::SetRect(where);
  edit->SetTemporary(true);
  edit->TextControl().Attach(text_.GetFeature());
  edit->StyleControl().Attach(style_.GetFeature());
  edit->MultilineControl().Attach(multiline_.GetFeature());
  // The order matters: the controls are attached and the host owns the box before it opens, and it
  // is selected last, because a temporary box goes away when it loses the focus.
  host->AddOwnedChild(edit, false);
  edit->Open();
  edit->RequestSelectSelf();
}

// --- CMyTextLabel3 -----------------------------------------------------------

CMyTextLabel3::CMyTextLabel3() { SetFlags(VOF_FILL_ROW, false); }

// The 6 is the text inset of 3 on both sides: a sample of 40 by 13 gives 46 by 19. The small
// panel-view size of the base class does not apply here.
CVisualOb::Point CMyTextLabel3::GetPreferredSize() {
  Point s = SampleExtent();
  return {s.x + 6, s.y + 6};
}

// --- CMyListEntry ------------------------------------------------------------

CMyListEntry::CMyListEntry() { SetFlags(VOF_FILL_COLUMN | 0x20 | VOF_FILL_ROW, true); }

// Replaces the features of the base class instead of adding to them: only the list and the style
// are offered, not text, mode or multiline.
bool CMyListEntry::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: info.SetControl("List", 0, "", &list_, 1); return true;
    case 1: FillStyleFeature(info, &style_); return true;
    default: return false;
  }
}

void CMyListEntry::OnFeatureValueChanged(generic_control* control) {
  CMyTextLabel2::OnFeatureValueChanged(control);
  if (control == &list_) Invalidate(true);
}

// The entry names belong to the metadata, so the text shown can change while the value stays the
// same.
void CMyListEntry::OnFeatureMetaDataChanged(generic_control* control) {
  if (control == &list_) Invalidate(true);
}

CString CMyListEntry::GetEntryText() {
  return EnumValueToText(list_.GetVariable()->GetMetaData()->GetEnumList(), list_.GetBoundValue());
}

void CMyListEntry::PaintSelf(CDC& dc) { PaintWrapped(dc, GetEntryText()); }

void CMyListEntry::OnLButtonDownSelf(unsigned flags, int x, int y) {
  SetCapture();
  CPaintObject::OnLButtonDownSelf(flags, x, y);
}

void CMyListEntry::OnLButtonUpSelf(unsigned flags, int x, int y) {
  if (GetCapture() != this) {
    CPaintObject::OnLButtonUpSelf(flags, x, y);
    return;
  }
  ReleaseCapture();
  Rect where;
  CVisualOb* host = EditorHost(where);
  if (!host) return;
  auto* list = new CMyComboBox2;
  list->CVisualOb::SetRect(where);
  list->SetTemporary(true);
  list->ListControl().Attach(list_.GetFeature());
  list->StyleControl().Attach(style_.GetFeature());
  host->AddOwnedChild(list, false);
  list->Open();
  // Taking the focus can already end in the deletion of the temporary list, so the token is
  // checked before the list is dropped down.
  auto life = list->LifeToken();
  list->RequestSelectSelf();
  if (!life.expired()) list->ShowDropDown();
}
