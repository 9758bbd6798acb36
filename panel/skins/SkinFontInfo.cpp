/*
 * Reads and writes one font style as consecutive fields, in an order both directions must share.
 */
#include "panel/skins/SkinFontInfo.h"

#include "platform/classlib/CArchive.h"
#include "project/FileVersion.h"

IMPLEMENT_SERIAL(SkinFontInfo, CObject, 1)

void SkinFontInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << styleName << face << size << colour << background << flags;
    return;
  }
  ar >> styleName >> face >> size >> colour;
  // Older records end at colour; a new object then keeps background -1, flags 0.
  if (GetArchiveVersion() >= kFirstVersionWithColours) ar >> background >> flags;
}

namespace tw {
void RegisterSkinFontInfoClass() { CRuntimeClass::RegisterClass(RUNTIME_CLASS(SkinFontInfo)); }
}  // namespace tw
