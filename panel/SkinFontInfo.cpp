/*
 * Stores a skin's font style and gets its font and character size from the registry's font cache.
 */
#include "panel/SkinFontInfo.h"

#include "panel/FontCache.h"
#include "panel/SkinRegistry.h"
#include "platform/classlib/CArchive.h"
#include "project/FileVersion.h"

IMPLEMENT_SERIAL(SkinFontInfo, CObject, 1)

void SkinFontInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << styleName << face << size << colour << background << flags;
    return;
  }
  ar >> styleName >> face >> size >> colour;
  // Older archives end at the colour; background and flags then keep their present values.
  if (GetArchiveVersion() >= kFirstVersionWithColours) ar >> background >> flags;
}

std::shared_ptr<CFont> SkinFontInfo::GetFont() const {
  std::shared_ptr<tw::FontCache> cache = GetSkinRegistry().GetFontCache(*this);
  CFont* font = &cache->GetFont();
  // Shares ownership of the cache while pointing at its font, so holding the font keeps the cache
  // alive.
  return std::shared_ptr<CFont>(std::move(cache), font);
}

void SkinFontInfo::GetCharSize(int32_t& width, int32_t& height) const {
  std::shared_ptr<tw::FontCache> cache = GetSkinRegistry().GetFontCache(*this);
  width = cache->GetCharWidth();
  height = cache->GetCharHeight();
}

namespace tw {
void RegisterSkinFontInfoClass() { CRuntimeClass::RegisterClass(RUNTIME_CLASS(SkinFontInfo)); }
}  // namespace tw
