// FontSelection: selects a skin font style into a device context and puts
// the context back afterwards.
//
// By name: the style's font, the alignment given (left for -1), the
// style's text colour and a transparent background. By style number
// (SkinInfo::StyleNameForIndex): the same, except that an alignment of -1
// follows the style (centre, right, else left) and a style with a
// background colour draws it opaque.
//
// Restore puts back background mode, text colour, background colour,
// alignment and font, in that order; the destructor restores too when the
// user did not, so a context never keeps a font it no longer owns.
//
// Threads: GUI thread.
#pragma once

#include <memory>

#include "platform/classlib/CString.h"
#include "platform/gfx/CDC.h"

class SkinInfo;
class SkinFontInfo;

class FontSelection {
public:
  FontSelection(SkinInfo* skin, CDC& dc, const CString& styleName, int align = -1);
  FontSelection(SkinInfo* skin, CDC& dc, int styleIndex, int align = -1);
  ~FontSelection();
  FontSelection(const FontSelection&) = delete;
  FontSelection& operator=(const FontSelection&) = delete;

  void Restore();
  const SkinFontInfo* GetStyle() const { return m_style; }

private:
  void Select(const SkinFontInfo* style);

  CDC& m_dc;
  const SkinFontInfo* m_style = nullptr;
  std::shared_ptr<CFont> m_font;  // kept while selected
  CFont* m_previousFont = nullptr;
  COLORREF m_previousText = 0;
  COLORREF m_previousBack = 0;
  int m_previousMode = 0;
  unsigned m_previousAlign = 0;
  bool m_restored = false;
};
