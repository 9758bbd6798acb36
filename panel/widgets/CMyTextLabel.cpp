/*
 * Measures and draws a single line of text with a font looked up by style name in the skin. Text
 * comes from SetText, from a title notification or from the watched parameter, and each of these
 * ends in a repaint of the label's area through its parent. Font and skin are looked up again at
 * each paint and each measurement, so nothing of them has to be kept up to date here.
 */
#include "panel/widgets/CMyTextLabel.h"

#include <memory>

#include "panel/skins/SkinInfo.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/gfx/CDC.h"
#include "project/generic_parameter.h"

CMyTextLabel::CMyTextLabel(const CString& text, const Rect& rect, bool transparent) : text_(text) {
  if (transparent) labelFlags_ |= LF_TRANSPARENT;
  rect_ = rect;
  // SetRect compares with lastRect_ and moves by the difference, so it has to start out equal to
  // rect_.
  lastRect_ = rect;
}

CMyTextLabel::~CMyTextLabel() = default;

void CMyTextLabel::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  if (code == NC_TITLE) {
    // A title note without text leaves the label as it is, but still counts as handled.
    if (data) SetText(CString(reinterpret_cast<const char*>(data)));
    return;
  }
  CPaintObject::OnNotify(source, code, data);
}

void CMyTextLabel::Open() {
  // Done before the base opens, so the first repaint it asks for already has the right colour. A
  // white set on purpose equals the default and is replaced as well.
  if (textColour_ == kDefaultTextColour)
    if (SkinInfo* skin = SkinForDrawing()) textColour_ = static_cast<COLORREF>(skin->GetFontInfo(fontStyle_)->colour);
  CPaintObject::Open();
}

SkinInfo* CMyTextLabel::SkinForDrawing() { return SkinOrDefault(GetSkin()); }

CSize CMyTextLabel::MeasureText(SkinInfo* skin, const CString& style, const CString& text) {
  SkinFontInfo* info = skin ? skin->GetFontInfo(style) : &SkinInfo::DefaultStyle();
  std::shared_ptr<CFont> font = info->GetFont();
  // The bitmap only gives the device context something to work on; its 4 by 4 pixels do not limit
  // the measured extent.
  CBitmap surface;
  surface.Create(4, 4);
  CDC dc(surface);
  if (font) dc.SelectObject(font.get());
  return dc.GetTextExtent(text.IsEmpty() ? std::string_view(" ") : std::string_view(text.str()));
}

CVisualOb::Point CMyTextLabel::GetPreferredSize() {
  const CSize size = MeasureText(SkinForDrawing(), fontStyle_, text_);
  return {size.cx, size.cy};
}

void CMyTextLabel::PaintSelf(CDC& dc) { PaintLabel(dc); }

void CMyTextLabel::PaintLabel(CDC& dc) {
  SkinInfo* skin = SkinForDrawing();
  // The shared pointer keeps the font alive while it is selected; RestoreDC takes it out again
  // before the pointer goes.
  std::shared_ptr<CFont> font = skin ? skin->GetFontByName(fontStyle_) : SkinInfo::DefaultStyle().GetFont();
  const int saved = dc.SaveDC();
  if (font) dc.SelectObject(font.get());
  dc.SetBkColor(background_);
  dc.SetTextColor(textColour_);
  dc.SetBkMode(labelFlags_ & LF_TRANSPARENT ? TRANSPARENT : OPAQUE);
  const Rect client = GetClientRect();
  // The anchor that the alignment works from: in a label 80 wide it is 0 for left, 40 for centred
  // and 80 for right. Centred wins when both flags are set.
  int x = 0;
  if (labelFlags_ & LF_CENTRED) {
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    x = client.Width() / 2;
  } else if (labelFlags_ & LF_RIGHT) {
    dc.SetTextAlign(TA_RIGHT | TA_TOP);
    x = client.Width();
  } else {
    dc.SetTextAlign(TA_LEFT | TA_TOP);
  }
  const CRect box(client.left, client.top, client.right, client.bottom);
  // Text beyond the box is cut off. Unless the label is transparent, the same call also fills the
  // box with the background colour.
  const unsigned options = ETO_CLIPPED | (labelFlags_ & LF_TRANSPARENT ? 0u : unsigned{ETO_OPAQUE});
  dc.ExtTextOut(x, 0, options, &box, text_.str());
  dc.RestoreDC(saved);
}

void CMyTextLabel::OnValueChanged() {
  if (generic_parameter* p = GetWatchedParameter()) SetText(p->GetDisplayText());
}

void CMyTextLabel::SetText(const CString& text) {
  text_ = text;
  Invalidate(true);
}

void CMyTextLabel::SetTextColour(COLORREF colour) {
  textColour_ = colour;
  Invalidate(true);
}

void CMyTextLabel::SetBackgroundColour(COLORREF colour) {
  background_ = colour;
  Invalidate(true);
}

void CMyTextLabel::SetLabelFlag(uint32_t flag, bool on) {
  labelFlags_ = on ? (labelFlags_ | flag) : (labelFlags_ & ~flag);
  Invalidate(true);
}
