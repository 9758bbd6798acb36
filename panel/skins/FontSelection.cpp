/*
 * Applies a skin style to a device context for the lifetime of one object. Both constructors find
 * the style, let Select save the context's state and select the font, and only then set alignment,
 * colours and background mode; Restore undoes it all once.
 */
#include "panel/skins/FontSelection.h"

#include "panel/skins/SkinFontInfo.h"
#include "panel/skins/SkinInfo.h"

namespace {
constexpr COLORREF kWhite = 0xFFFFFF;

const SkinFontInfo* StyleOf(SkinInfo* skin, const CString& name) {
  // A null skin still yields a style, so the constructors use the result unchecked.
  return skin ? skin->GetFontInfo(name) : &SkinInfo::DefaultStyle();
}
}  // namespace

FontSelection::FontSelection(SkinInfo* skin, CDC& dc, const CString& styleName, int align) : m_dc(dc) {
  const SkinFontInfo* style = StyleOf(skin, styleName);
  Select(style);
  m_dc.SetTextAlign(align == -1 ? TA_LEFT : static_cast<unsigned>(align));
  m_dc.SetTextColor(static_cast<COLORREF>(style->colour));
  m_dc.SetBkMode(TRANSPARENT);
}

FontSelection::FontSelection(SkinInfo* skin, CDC& dc, int styleIndex, int align) : m_dc(dc) {
  const SkinFontInfo* style = StyleOf(skin, SkinInfo::StyleNameForIndex(styleIndex));
  Select(style);
  if (align == -1) {
    // Centre is tested first, so a style with both flags (0x18) is centred.
    align = (style->flags & SkinFontInfo::kCentre)  ? TA_CENTER
            : (style->flags & SkinFontInfo::kRight) ? TA_RIGHT
                                                    : TA_LEFT;
  }
  m_dc.SetTextAlign(static_cast<unsigned>(align));
  m_dc.SetTextColor(static_cast<COLORREF>(style->colour));
  if (style->background == -1) {
    m_dc.SetBkColor(kWhite);
    m_dc.SetBkMode(TRANSPARENT);
  } else {
    m_dc.SetBkColor(static_cast<COLORREF>(style->background));
    m_dc.SetBkMode(OPAQUE);
  }
}

// Must run before any setter, or Restore would put back the style's own values. m_font shares
// ownership, so the selected font survives eviction from the registry's cache.
void FontSelection::Select(const SkinFontInfo* style) {
  m_style = style;
  m_previousText = m_dc.GetTextColor();
  m_previousBack = m_dc.GetBkColor();
  m_previousMode = m_dc.GetBkMode();
  m_previousAlign = m_dc.GetTextAlign();
  m_font = style->GetFont();
  m_previousFont = m_dc.SelectObject(m_font.get());
}

FontSelection::~FontSelection() { Restore(); }

void FontSelection::Restore() {
  if (m_restored) return;
  m_restored = true;
  m_dc.SetBkMode(m_previousMode);
  m_dc.SetTextColor(m_previousText);
  m_dc.SetBkColor(m_previousBack);
  m_dc.SetTextAlign(m_previousAlign);
  // Either way our font leaves the context before the destructor releases m_font.
  if (m_previousFont)
    m_dc.SelectObject(m_previousFont);
  else
    m_dc.SelectStockObject(DEFAULT_GUI_FONT);
}
