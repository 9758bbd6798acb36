// SkinInfo: one skin: its name, the images found so far and its font
// styles.
//
// Styles come from the skin folder's "global.txt" (else the "default"
// folder's) and, for a skin stored in a project, from the project after
// them. Images are looked up by name (GetImage): first among those already
// found or read from the project, then in the skin's folder and in the
// "default" folder, as the file given, else with ".png", else with ".bmp".
// An image that cannot be found is reported once and answered with null
// from then on. Images are shared (tw::SkinImage); the list keeps every
// image for the skin's lifetime.
//
// Stream form (reading): the name; image objects (CAnimBitmap) up to a
// null reference; an object list of SkinFontInfo.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panel/skins/CAnimBitmap.h"
#include "panel/skins/SkinFontInfo.h"
#include "platform/classlib/CObject.h"
#include "platform/classlib/CString.h"

class SkinRegistry;

class SkinInfo : public CObject {
  DECLARE_SERIAL(SkinInfo)
public:
  // The style names that widgets store as numbers.
  static const char* const kStyleChoices;  // "Normal,Heading 1,...", as offered to users
  static CString StyleNameForIndex(int index);

  SkinInfo();
  // Reads the styles of the skin's "global.txt" (registry may be null:
  // no folder, no styles).
  SkinInfo(SkinRegistry* registry, const CString& name, int32_t index);
  ~SkinInfo() override;

  const CString& GetName() const { return m_name; }
  int32_t GetIndex() const { return m_index; }

  // The first style of that name (case-sensitive), else the process-wide
  // default style (Arial 12, white, transparent).
  SkinFontInfo* GetFontInfo(const CString& styleName);
  SkinFontInfo* GetFontInfoByIndex(int index);
  // The cached font of a style (shared; see FontCache.h).
  std::shared_ptr<CFont> GetFontByName(const CString& styleName);
  static SkinFontInfo& DefaultStyle();

  // The image of that file name and kind (1 = grey mask), or null when it
  // cannot be loaded. Reads files (not for the audio thread).
  tw::SkinImage GetImage(const CString& fileName, int32_t kind = 0);

  void Serialize(CArchive& ar) override;

  const std::vector<tw::SkinImage>& GetImages() const { return m_images; }
  const std::vector<std::unique_ptr<SkinFontInfo>>& GetFontStyles() const { return m_fontStyles; }
  SkinRegistry* GetRegistry() const { return m_registry; }

private:
  std::string FolderOf(const CString& skinName) const;

  CString m_name;
  int32_t m_index = 0;
  std::vector<tw::SkinImage> m_images;
  std::vector<std::unique_ptr<SkinFontInfo>> m_fontStyles;
  SkinRegistry* m_registry = nullptr;
};

namespace tw {
void RegisterSkinInfoClass();
}  // namespace tw
