// FontCache: one font created for a skin style, shared by every style with
// the same face and size (SkinRegistry::GetFontCache).
//
// The font is made from a logical description: character height = the
// style's size in pixels, the generic families turned into their Windows
// faces ("sans-serif" Arial, "serif" Times New Roman, "monospace" Courier
// New, "cursive" Zapf-Chancery, "fantasy" Western), underline, italic and a
// weight of 700 for bold or 300 for light (light wins). The average
// character cell is the mean of the extents of "8" and "M".
//
// Shared ownership: the registry's cache holds each FontCache through a
// shared_ptr, and so does everyone who asked for one; when the cache drops
// its oldest entry, holders keep drawing with it.
//
// Threads: GUI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "panel/skins/SkinFontInfo.h"
#include "platform/classlib/CString.h"
#include "platform/gfx/GdiObjects.h"

namespace tw {

class FontCache {
public:
  // Sizes beyond this are drawn at this size (a style file may say anything).
  static constexpr int32_t kMaxFontSize = 400;

  explicit FontCache(const SkinFontInfo& style);
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  const CString& GetFace() const { return m_face; }
  int32_t GetSize() const { return m_size; }
  CFont& GetFont() { return m_font; }
  int32_t GetCharWidth() const { return m_charWidth; }
  int32_t GetCharHeight() const { return m_charHeight; }

private:
  CString m_face;
  int32_t m_size = 0;
  CFont m_font;
  int32_t m_charWidth = 0;
  int32_t m_charHeight = 0;
};

// The logical font of a style (generic families replaced, flags applied).
LOGFONT LogicalFontFor(const SkinFontInfo& style);

}  // namespace tw
