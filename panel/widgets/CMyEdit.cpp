#include "panel/widgets/CMyEdit.h"

#include "panel/skins/SkinInfo.h"
#include "project/generic_parameter.h"

namespace {

const CString kEditStyle = "control_edit";

// Room above and below the text of an edit box: its border and two pixels
// of air, so the text is never clipped and the box lines up with a
// spinner beside it.
constexpr int kEditVerticalPadding = 6;

// The preferred size of an edit box: so many average characters of its
// font, plus the two border pixels.
CVisualOb::Point EditSize(CVisualOb& ob, const CString& style, int32_t chars) {
  CVisualOb::Point c = WidgetCharSize(ob, style);
  return {chars * c.x + 2, c.y + kEditVerticalPadding};
}

}  // namespace

CString CommitText(const std::string& windowText) { return CString(windowText.substr(0, kMaxCommitChars)); }

// --- CMyEdit -----------------------------------------------------------------

CMyEdit::CMyEdit() { SetFlags(VOF_MOVABLE | VOF_CENTRE_IN_CELL, true); }

void CMyEdit::Watch(generic_parameter* parameter) {
  SetFlags(VOF_HAS_TOOLTIP, true);
  ParamWatcher::Watch(parameter);
  dataType_ = parameter ? parameter->GetDataType() : 0;
  // A text parameter's box fills its column; others sit centred.
  SetFlags(VOF_FILL_COLUMN, dataType_ == 1);
  SetFlags(VOF_CENTRE_IN_CELL, dataType_ != 1);
  if (parameter) OnEnabledChanged();
}

void CMyEdit::OnValueChanged() {
  if (generic_parameter* p = GetWatchedParameter()) SetWindowText(p->GetValueAsText().str());
  modified_ = false;
}

void CMyEdit::OnEnabledChanged() {
  generic_parameter* p = GetWatchedParameter();
  const bool readOnly = p && !p->IsEditable();
  SetFlags(0x40, readOnly);
  SetReadOnly(readOnly);
}

void CMyEdit::Open() {
  CStdControlOb::Open();
  ApplyWidgetFont(*this, *this, kEditStyle);
  SetReadOnly(HasFlags(0x40));
}

void CMyEdit::Close() {
  // Text typed but not yet committed is not lost when the panel closes.
  Commit();
  CStdControlOb::Close();
}

CString CMyEdit::GetHint() {
  generic_parameter* p = GetWatchedParameter();
  return p ? p->GetHelpText() : CString();
}

CVisualOb::Point CMyEdit::GetPreferredSize() {
  const int32_t chars = widthChars_ != kDefaultWidthChars ? widthChars_ : dataType_ == 1 ? 6 : 4;
  return EditSize(*this, kEditStyle, chars);
}

void CMyEdit::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  if (ch == platform::ui::VK_TAB || ch == platform::ui::VK_RETURN) {
    HandleChar(ch);
    return;
  }
  EditBox::OnChar(ch, repeat, flags);
  // Escape put the old text back: nothing is left to commit.
  modified_ = ch != platform::ui::VK_ESCAPE;
}

void CMyEdit::OnKillFocus(platform::ui::Window* next) {
  CStdControlOb::OnKillFocus(next);
  Commit();
}

void CMyEdit::OnLButtonDown(unsigned flags, platform::ui::Point p) {
  EditBox::OnLButtonDown(flags, p);
  RequestSelectSelf();
}

void CMyEdit::Commit() {
  if (modified_) CommitNow();
}

void CMyEdit::CommitNow() {
  modified_ = false;
  if (generic_parameter* p = GetWatchedParameter()) p->SetValueFromText(CommitText(GetWindowText()));
}

// --- CMyEdit2 ----------------------------------------------------------------

CMyEdit2::CMyEdit2() { SetFlags(VOF_MOVABLE | VOF_FILL_COLUMN, true); }

CMyEdit2::~CMyEdit2() = default;

bool CMyEdit2::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: info.SetControl("Text", 1, "", &text_, 1); return true;
    case 1: info.SetControl("Style", 0, SkinInfo::kStyleChoices, &style_, 0); return true;
    default: return false;
  }
}

void CMyEdit2::OnFeatureValueChanged(generic_control* control) {
  if (control == &text_) {
    SetWindowText(text_.GetBoundValue().str());
    modified_ = false;
  } else if (control == &style_) {
    if (IsOpen()) ApplyWidgetFont(*this, *this, StyleName());
  } else if (control == &multiline_) {
    SetMultiline(multiline_.GetBoundValue());
  }
}

CString CMyEdit2::StyleName() { return SkinInfo::StyleNameForIndex(style_.GetBoundValue()); }

void CMyEdit2::Open() {
  CStdControlOb::Open();
  ApplyWidgetFont(*this, *this, StyleName());
  SetMultiline(multiline_.GetBoundValue());
  SetReadOnly(HasFlags(0x40));
}

void CMyEdit2::Close() {
  Commit();
  CStdControlOb::Close();
}

CVisualOb::Point CMyEdit2::GetPreferredSize() {
  return EditSize(*this, StyleName(), widthChars_ != kDefaultWidthChars ? widthChars_ : 6);
}

void CMyEdit2::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  const bool newLine = ch == platform::ui::VK_RETURN && IsMultiline();
  if (ch == platform::ui::VK_TAB || (ch == platform::ui::VK_RETURN && !newLine)) {
    HandleChar(ch);
    return;
  }
  EditBox::OnChar(ch, repeat, flags);
  if (ch != platform::ui::VK_ESCAPE) {
    modified_ = true;
    return;
  }
  modified_ = false;
  // Escape ends an in-place edit without a change.
  if (temporary_)
    if (CWndOb* host = GetHostWndOb()) host->SetFocus();  // may delete this box
}

void CMyEdit2::OnKillFocus(platform::ui::Window* next) {
  CStdControlOb::OnKillFocus(next);
  Commit();
  if (temporary_)
    if (CVisualOb* parent = ParentOb()) parent->DeleteChild(this);  // deletes this box: nothing may follow
}

void CMyEdit2::OnLButtonDown(unsigned flags, platform::ui::Point p) {
  EditBox::OnLButtonDown(flags, p);
  RequestSelectSelf();
}

void CMyEdit2::Commit() {
  if (!modified_) return;
  modified_ = false;
  text_.SetBoundValue(CommitText(GetWindowText()));
}
