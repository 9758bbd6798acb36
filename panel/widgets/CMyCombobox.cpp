/*
 * Fills drop-down lists from an enum list and hands the picked entry on by its value, not by its
 * row. Both classes share the free functions below: one rebuilds the entries, one finds the row of
 * a value, one measures the box. Values come in through the change handlers, which only move the
 * selection, and go out through OnSelChange. Handlers that run other code and then still need the
 * box hold a life token, because that code may delete the box.
 */
#include "panel/widgets/CMyCombobox.h"

#include <algorithm>

#include "base/Conversion.h"
#include "base/it_enum_list.h"
#include "panel/skins/SkinInfo.h"
#include "project/generic_parameter.h"

namespace {
// Used both for the font set in Open and for measuring in GetPreferredSize; the two must agree or
// entries would be measured in the wrong font.
const CString kEditStyle = "control_edit";
// The height of a window edge (SM_CYEDGE); a drop-down list has four.
constexpr int kEdge = 2;

bool IsTabOrEnter(unsigned ch) { return ch == platform::ui::VK_TAB || ch == platform::ui::VK_RETURN; }
}  // namespace

void FillFromEnumList(platform::ui::ComboBox& box, const CString& enumList) {
  box.ResetContent();
  it_enum_list it(enumList);
  for (it.First(); !it.IsDone(); it.Next()) {
    const enum_entry* e = it.CurrentItem();
    // The value is stored at the row AddString returns, so text and value stay paired wherever the
    // box puts the entry.
    box.SetItemData(box.AddString(e->text.str()), e->value);
  }
}

// Goes through the rows from the top, so with duplicate values the first one wins.
void SelectItemWithData(platform::ui::ComboBox& box, intptr_t value) {
  for (int i = 0; i < box.GetCount(); ++i) {
    if (box.GetItemData(i) == value) {
      box.SetCurSel(i);
      return;
    }
  }
  box.SetCurSel(box.GetCount() > 0 ? 0 : -1);
}

// With characters of 6 x 13 and chars = 3, the box starts 18 wide and is 13 + 4 * 2 = 21 high. An
// entry that needs 60 with the arrow button widens it to 60; an empty list leaves it at 18.
CVisualOb::Point ComboSize(CStdControlOb<platform::ui::ComboBox>& box, const CString& style, int32_t chars) {
  const CVisualOb::Point c = WidgetCharSize(box, style);
  const int height = c.y + 4 * kEdge;
  // The width in characters is an average; the box also grows until its
  // longest entry shows whole beside the arrow button.
  int width = chars * c.x;
  for (int i = 0; i < box.GetCount(); ++i) {
    const int text = WidgetTextExtent(box, style, CString(box.GetLBText(i))).x;
    width = std::max(width, platform::ui::ComboBox::WidthToFit(text, height));
  }
  return {width, height};
}

// --- CMyCombobox -------------------------------------------------------------

CMyCombobox::CMyCombobox() { SetFlags(VOF_MOVABLE | VOF_FILL_COLUMN, true); }

void CMyCombobox::Watch(generic_parameter* parameter) {
  ParamWatcher::Watch(parameter);
  Fill();
}

void CMyCombobox::Fill() {
  generic_parameter* p = GetWatchedParameter();
  if (!p) return;
  FillFromEnumList(*this, p->GetEnumList());
  OnValueChanged();
}

void CMyCombobox::OnValueChanged() {
  // The text is read as a decimal number and matched against item data: "7" selects the entry
  // whose value is 7, not the row with index 7.
  if (generic_parameter* p = GetWatchedParameter()) SelectItemWithData(*this, StringToInt(p->GetValueAsText(), 10));
}

void CMyCombobox::OnListChanged(intptr_t) {
  const int sel = GetCurSel();
  const bool had = sel >= 0;
  // Read before the refill, which empties the box. Keeping the value rather than the row lets the
  // selection follow its entry: value 5 stays selected when it moves from row 2 to row 4.
  const intptr_t selected = GetItemData(sel);
  generic_parameter* p = GetWatchedParameter();
  if (!p) return;
  FillFromEnumList(*this, p->GetEnumList());
  if (had)
    SelectItemWithData(*this, selected);
  else
    OnValueChanged();
  // New entries may want a wider box.
  if (CVisualOb* parent = CVisualOb::GetParent(); parent && IsOpen()) parent->AutoSize(this);
}

void CMyCombobox::Open() {
  CStdControlOb::Open();
  ApplyWidgetFont(*this, *this, kEditStyle);
  if (GetWatchedParameter()) {
    // Reads the enum list again, so entries that changed since Watch are shown.
    Fill();
    SetFlags(VOF_HAS_TOOLTIP, true);
  }
}

CString CMyCombobox::GetHint() {
  generic_parameter* p = GetWatchedParameter();
  return p ? p->GetHelpText() : CString();
}

CVisualOb::Point CMyCombobox::GetPreferredSize() { return ComboSize(*this, kEditStyle, widthChars_); }

void CMyCombobox::OnLButtonDown(unsigned flags, platform::ui::Point p) {
  auto life = LifeToken();
  ComboBox::OnLButtonDown(flags, p);  // focus, then the list
  if (!life.expired()) RequestSelectSelf();
}

void CMyCombobox::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  if (IsTabOrEnter(ch))
    HandleChar(ch);
  else
    ComboBox::OnChar(ch, repeat, flags);
}

void CMyCombobox::OnSelChange() {
  generic_parameter* p = GetWatchedParameter();
  // Writes the entry's value as text, the same form OnValueChanged parses, so a pick and its echo
  // select the same row.
  if (p && GetCurSel() >= 0) p->SetValueFromText(IntToString(static_cast<int32_t>(GetItemData(GetCurSel()))));
}

// --- CMyComboBox2 ------------------------------------------------------------

CMyComboBox2::CMyComboBox2() { SetFlags(VOF_MOVABLE | VOF_FILL_ROW, true); }

bool CMyComboBox2::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: info.SetControl("List", 0, "", &list_, 1); return true;
    case 1: info.SetControl("Style", 0, SkinInfo::kStyleChoices, &style_, 0); return true;
    default: return false;
  }
}

void CMyComboBox2::OnFeatureValueChanged(generic_control* control) {
  // A new value only moves the selection; the entries are rebuilt in OnFeatureMetaDataChanged. A
  // style change before the box is open needs no work here, since Open applies the font.
  if (control == &list_)
    SelectItemWithData(*this, list_.GetBoundValue());
  else if (control == &style_ && IsOpen())
    ApplyWidgetFont(*this, *this, StyleName());
}

void CMyComboBox2::OnFeatureMetaDataChanged(generic_control* control) {
  if (control != &list_) return;
  FillFromEnumList(*this, list_.GetVariable()->GetMetaData()->GetEnumList());
  // The refill dropped the selection, so it is restored from the bound value.
  SelectItemWithData(*this, list_.GetBoundValue());
}

CString CMyComboBox2::StyleName() { return SkinInfo::StyleNameForIndex(style_.GetBoundValue()); }

void CMyComboBox2::Open() {
  CStdControlOb::Open();
  ApplyWidgetFont(*this, *this, StyleName());
  // Called directly to fill the list and select the current value, just as after a change of the
  // list.
  OnFeatureMetaDataChanged(&list_);
  if (list_.IsAttached()) SetFlags(VOF_HAS_TOOLTIP, true);
}

CVisualOb::Point CMyComboBox2::GetPreferredSize() { return ComboSize(*this, StyleName(), widthChars_); }

void CMyComboBox2::OnKillFocus(platform::ui::Window* next) {
  CStdControlOb::OnKillFocus(next);
  if (temporary_)
    if (CVisualOb* parent = ParentOb()) parent->DeleteChild(this);  // deletes this list: nothing may follow
}

void CMyComboBox2::OnLButtonDown(unsigned flags, platform::ui::Point p) {
  auto life = LifeToken();
  // The selection comes before the list drops down here, and it may delete this box, hence the
  // check before the base class is called.
  RequestSelectSelf();
  if (life.expired()) return;
  ComboBox::OnLButtonDown(flags, p);
}

void CMyComboBox2::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  if (IsTabOrEnter(ch))
    HandleChar(ch);  // may delete a temporary list
  else
    ComboBox::OnChar(ch, repeat, flags);
}

void CMyComboBox2::OnSelChange() {
  if (GetCurSel() < 0) return;
  // Whoever hears of the new value may move the focus; the list must not
  // go away before it has the focus back.
  const bool temporary = temporary_;
  // While this is false, OnKillFocus does not delete the list.
  temporary_ = false;
  auto life = LifeToken();
  list_.SetBoundValue(static_cast<short>(GetItemData(GetCurSel())));
  if (life.expired()) return;
  // The focus must be back before the flag is restored; from then on the next loss of focus
  // deletes a temporary list again.
  platform::ui::Window::SetFocus();
  temporary_ = temporary;
}
