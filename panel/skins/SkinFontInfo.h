// SkinFontInfo: one font style of a skin ("control_label", "tty",
// "heading 1", ...): face, pixel size, text and background colour and
// style flags. Styles come from a skin folder's "global.txt" (SkinStyleFile.h)
// and from skins stored in a project.
//
// Colours are Windows colour values (0x00BBGGRR, red in the low byte);
// background -1 means transparent.
//
// Stream form: styleName, face (texts), size, colour (int32), then
// background (int32) and flags (uint32) for file versions above 95129.
// Writing writes all six.
//
// Threads: GUI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/classlib/CObject.h"
#include "platform/classlib/CString.h"

class CFont;

class SkinFontInfo : public CObject {
  DECLARE_SERIAL(SkinFontInfo)
public:
  enum Flags : uint32_t {
    kCentre = 0x8,
    kRight = 0x10,
    kUnderline = 0x40,
    kBold = 0x80,
    kLight = 0x100,
    kItalic = 0x200,
  };
  // The stream of projects older than this has no background and flags.
  static constexpr int32_t kFirstVersionWithColours = 95130;

  SkinFontInfo() = default;
  explicit SkinFontInfo(const CString& name) : styleName(name) {}

  void Serialize(CArchive& ar) override;

  // The style's font from the registry's font cache; the holder keeps it
  // alive whatever the cache does later (defined with FontCache).
  std::shared_ptr<CFont> GetFont() const;
  // The average character width and height of that font.
  void GetCharSize(int32_t& width, int32_t& height) const;

  CString styleName;
  CString face = "Arial";
  int32_t size = 12;
  int32_t colour = 0xFFFFFF;
  int32_t background = -1;
  uint32_t flags = 0;
};

namespace tw {
// Registers SkinFontInfo by its class name.
void RegisterSkinFontInfoClass();
}  // namespace tw
