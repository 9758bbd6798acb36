/*
 * Shows a prompt with an optional edit line and turns keys and clicks into one final answer.
 * PreferredSize, EditRect and OnPaint stack downwards from PromptHeight, while the buttons hang
 * from the bottom of the client area, so the window should be given the preferred size for the two
 * to fit together. The input handlers just set result_ and text_; the owner polls GetResult, as no
 * callback tells it.
 */
#include "platform/ui/SimpleDialog.h"

#include <algorithm>

namespace platform::ui {

SimpleDialog::SimpleDialog(std::string prompt, bool withEdit, std::string initialText, bool withCancel)
    : prompt_(std::move(prompt)), withEdit_(withEdit), withCancel_(withCancel), text_(std::move(initialText)) {
  SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
}

int SimpleDialog::PromptHeight() const {
  // Measured on a one-pixel surface: only the text layout is wanted.
  CBitmap probe;
  if (!probe.Create(1, 1)) return 16;
  CDC dc(probe);
  // 460 - 2 * 12 = 436 pixels, the width OnPaint wraps in; a different one would break the lines
  // elsewhere and give a wrong height.
  RECT r{0, 0, kWidth - 2 * kMargin, 0};
  dc.DrawText(prompt_, &r, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
  return std::clamp(static_cast<int>(r.bottom - r.top), 16, 600);
}

Size SimpleDialog::PreferredSize() const {
  int height = kMargin + PromptHeight() + kMargin;
  // For a 16-pixel prompt the total is 12 + 16 + 12 + 26 + 12 = 78, and the edit line adds 24 +
  // 12, making 114.
  if (withEdit_) height += kEditHeight + kMargin;
  height += kButtonHeight + kMargin;
  return {kWidth, height};
}

Rect SimpleDialog::EditRect() const {
  const int top = kMargin + PromptHeight() + kMargin;
  return {kMargin, top, kWidth - kMargin, top + kEditHeight};
}

Rect SimpleDialog::OkRect() const {
  const Rect c = GetClientRect();
  // At width 460 with Cancel, OK spans 282..362 and Cancel 368..448, a gap of half a margin.
  const int right = withCancel_ ? c.right - kMargin - kButtonWidth - kMargin / 2 : c.right - kMargin;
  return {right - kButtonWidth, c.bottom - kMargin - kButtonHeight, right, c.bottom - kMargin};
}

Rect SimpleDialog::CancelRect() const {
  // OnLButtonDown tests this rectangle without looking at withCancel_, so it has to hold no point
  // here.
  if (!withCancel_) return {};
  const Rect c = GetClientRect();
  return {c.right - kMargin - kButtonWidth, c.bottom - kMargin - kButtonHeight, c.right - kMargin, c.bottom - kMargin};
}

void SimpleDialog::DrawButton(CDC& dc, const Rect& r, const char* label) const {
  const CRect cr = ToCRect(r);
  dc.Draw3dRect(cr, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
  RECT text = cr;
  dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
  dc.DrawText(label, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void SimpleDialog::OnPaint(PaintEvent& e) {
  CDC& dc = e.dc;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  RECT prompt{kMargin, kMargin, kWidth - kMargin, kMargin + PromptHeight()};
  dc.DrawText(prompt_, &prompt, DT_WORDBREAK | DT_NOPREFIX);
  if (withEdit_) {
    const CRect edit = ToCRect(EditRect());
    dc.FillSolidRect(edit, GetSysColor(COLOR_WINDOW));
    dc.Draw3dRect(edit, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    // The end of a long text stays in view, with the caret after it.
    const int room = edit.Width() - 10;
    size_t start = 0;
    while (start < text_.size() && dc.GetTextExtent(std::string_view(text_).substr(start)).cx > room) ++start;
    const std::string_view shown = std::string_view(text_).substr(start);
    const CSize extent = dc.GetTextExtent(shown);
    const int y = edit.top + (edit.Height() - std::max<int>(extent.cy, 12)) / 2;
    dc.TextOut(edit.left + 4, y, shown);
    const int caret = edit.left + 4 + extent.cx + 1;
    dc.FillSolidRect(caret, edit.top + 4, 1, edit.Height() - 8, GetSysColor(COLOR_WINDOWTEXT));
  }
  DrawButton(dc, OkRect(), "OK");
  if (withCancel_) DrawButton(dc, CancelRect(), "Cancel");
}

void SimpleDialog::OnChar(unsigned ch, unsigned, unsigned) {
  // The first answer stands: later keys change neither it nor the text the owner will read.
  if (result_ != Result::Open) return;
  if (ch == 13) {
    result_ = Result::Ok;
  } else if (ch == 27) {
    // Without Cancel, Escape still has to close the dialog, so it counts as OK.
    result_ = withCancel_ ? Result::Cancel : Result::Ok;
  } else if (withEdit_ && ch == 8) {
    if (!text_.empty()) text_.pop_back();
  } else if (withEdit_ && ch >= 32 && ch <= 255 && ch != 127) {
    text_ += static_cast<char>(ch);
  } else {
    return;
  }
  Invalidate();
}

void SimpleDialog::OnLButtonDown(unsigned, Point p) {
  if (result_ != Result::Open) return;
  if (OkRect().Contains(p)) result_ = Result::Ok;
  if (CancelRect().Contains(p)) result_ = Result::Cancel;
}

}  // namespace platform::ui
