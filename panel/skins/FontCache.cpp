/*
 * Turns a skin style into a font and measures it. LogicalFontFor maps the style to a logical font;
 * the constructor creates the font from that and takes the average cell. The two SkinFontInfo
 * methods at the end reach both through the registry, so a request that finds a cached entry
 * measures nothing again.
 */
#include "panel/skins/FontCache.h"

#include <algorithm>
#include <cstring>

#include "panel/skins/SkinRegistry.h"
#include "platform/gfx/CDC.h"

namespace tw {

namespace {

struct Generic {
  const char* name;
  const char* face;
  uint8_t family;  // the logical font's family bits
};

constexpr uint8_t kRoman = 0x10, kSwiss = 0x20, kModern = 0x30, kScript = 0x40, kDecorative = 0x50;

const Generic kGenerics[] = {
    {"serif", "Times New Roman", kRoman}, {"sans-serif", "Arial", kSwiss},       {"cursive", "Zapf-Chancery", kScript},
    {"fantasy", "Western", kDecorative},  {"monospace", "Courier New", kModern},
};

}  // namespace

LOGFONT LogicalFontFor(const SkinFontInfo& style) {
  LOGFONT lf;
  // Negative means character height, not cell height. The clamp also avoids 0, which would ask for
  // a default size: 0 gives -1, 12 gives -12, 1000 gives -400.
  lf.lfHeight = -std::clamp<int32_t>(style.size, 1, FontCache::kMaxFontSize);
  std::string face = style.face.str();
  for (const Generic& g : kGenerics) {
    if (face == g.name) {
      face = g.face;
      lf.lfPitchAndFamily = g.family;
    }
  }
  std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
  if (style.flags & SkinFontInfo::kUnderline) lf.lfUnderline = 1;
  if (style.flags & SkinFontInfo::kBold) lf.lfWeight = FW_BOLD;
  if (style.flags & SkinFontInfo::kLight) lf.lfWeight = FW_LIGHT;
  if (style.flags & SkinFontInfo::kItalic) lf.lfItalic = 1;
  return lf;
}

FontCache::FontCache(const SkinFontInfo& style) : m_face(style.face), m_size(style.size) {
  const LOGFONT lf = LogicalFontFor(style);
  m_font.CreateFontIndirect(&lf);
  // The average character cell, measured on a small context.
  CBitmap surface;
  surface.Create(4, 4);
  CDC dc(surface);
  dc.SelectObject(&m_font);
  const CSize eight = dc.GetTextExtent("8");
  const CSize em = dc.GetTextExtent("M");
  // Whole pixels, rounded down: widths 7 and 10 give 8.
  m_charWidth = (eight.cx + em.cx) / 2;
  m_charHeight = (eight.cy + em.cy) / 2;
}

}  // namespace tw

// The style record's fonts live in the registry's cache.
std::shared_ptr<CFont> SkinFontInfo::GetFont() const {
  std::shared_ptr<tw::FontCache> cache = GetSkinRegistry().GetFontCache(*this);
  CFont* font = &cache->GetFont();
  // The result points at the font but owns the whole FontCache, so the font outlives its eviction.
  // The pointer is taken beforehand because the move empties cache.
  return std::shared_ptr<CFont>(std::move(cache), font);
}

void SkinFontInfo::GetCharSize(int32_t& width, int32_t& height) const {
  std::shared_ptr<tw::FontCache> cache = GetSkinRegistry().GetFontCache(*this);
  width = cache->GetCharWidth();
  height = cache->GetCharHeight();
}
