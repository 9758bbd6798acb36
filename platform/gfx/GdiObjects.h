// Pens, brushes, fonts and bitmaps: what a device context draws with.
//
// Pens and brushes are plain values; a device context copies them when they
// are selected, so a pen may go away while still selected. Fonts and
// bitmaps hold shared resources (a resolved font face, a cairo surface); a
// device context keeps its own reference to what is selected into it, so
// deleting a CFont or CBitmap never leaves a context drawing with freed
// memory (a font cache may evict a font that a widget still draws with).
//
// Font names are Windows-1252 texts, as skins and projects store them; they
// are resolved through fontconfig, which maps the classic Windows families
// onto installed metric-compatible faces ("Arial" -> Liberation Sans from
// fonts-liberation2, "Times New Roman" -> Liberation Serif, "Courier New"
// -> Liberation Mono).
//
// GUI thread only.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GdiTypes.h"

// Pen styles.
enum : int {
  PS_SOLID = 0,
  PS_DASH = 1,
  PS_DOT = 2,
  PS_DASHDOT = 3,
  PS_DASHDOTDOT = 4,
  PS_NULL = 5,
  PS_INSIDEFRAME = 6
};
// Font weights.
enum : int {
  FW_DONTCARE = 0,
  FW_THIN = 100,
  FW_LIGHT = 300,
  FW_NORMAL = 400,
  FW_MEDIUM = 500,
  FW_SEMIBOLD = 600,
  FW_BOLD = 700,
  FW_HEAVY = 900
};
// Stock objects (CDC::SelectStockObject).
enum : int {
  WHITE_BRUSH = 0,
  LTGRAY_BRUSH = 1,
  GRAY_BRUSH = 2,
  DKGRAY_BRUSH = 3,
  BLACK_BRUSH = 4,
  NULL_BRUSH = 5,
  HOLLOW_BRUSH = 5,
  WHITE_PEN = 6,
  BLACK_PEN = 7,
  NULL_PEN = 8,
  ANSI_VAR_FONT = 12,
  SYSTEM_FONT = 13,
  DEFAULT_GUI_FONT = 17
};

class CGdiObject {
public:
  virtual ~CGdiObject() = default;
};

class CPen : public CGdiObject {
public:
  CPen() = default;
  CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
  bool CreatePen(int style, int width, COLORREF colour);
  bool IsNull() const { return m_style == PS_NULL; }

  int m_style = PS_SOLID;
  int m_width = 1;  // 0 draws one pixel wide, as 1 does
  COLORREF m_colour = RGB(0, 0, 0);
};

class CBrush : public CGdiObject {
public:
  CBrush() = default;
  explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
  bool CreateSolidBrush(COLORREF colour);
  // A brush that paints nothing (hollow).
  static CBrush Null();
  bool IsNull() const { return m_null; }

  bool m_null = false;
  COLORREF m_colour = RGB(255, 255, 255);
};

struct LOGFONT {
  // < 0: character (em) height in pixels; > 0: cell height (ascent +
  // descent); 0: the default of 12 pixels character height.
  std::int32_t lfHeight = 0;
  std::int32_t lfWidth = 0;
  std::int32_t lfEscapement = 0;
  std::int32_t lfOrientation = 0;
  std::int32_t lfWeight = FW_NORMAL;
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0;
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 0;
  std::uint8_t lfPitchAndFamily = 0;
  char lfFaceName[32] = {};  // Windows-1252
};

namespace platform {

// A face resolved through fontconfig at one pixel size. Shared by the CFont
// that made it and by every device context it is selected into.
struct FontFace {
  cairo_font_face_t* face = nullptr;  // owned reference
  double emSize = 12;                 // cairo font size in pixels
  bool underline = false;
  bool strikeOut = false;
  int weight = FW_NORMAL;
  bool italic = false;
  std::string requestedFamily;  // Windows-1252, as asked
  std::string resolvedFamily;   // UTF-8, the family fontconfig chose
  std::string resolvedFile;     // UTF-8 path of the face's file
  FontFace() = default;
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  ~FontFace();
};

// The family fontconfig picks for a name (Windows-1252), with its file;
// false when fontconfig finds nothing at all.
bool ResolveFontFamily(const std::string& family, int weight, bool italic, std::string& resolvedFamilyUtf8,
                       std::string* fileUtf8 = nullptr);
// True when the family (Windows-1252, case ignored) is installed or is one
// of the Windows families bound to an installed metric-compatible face
// ("Arial", "Times New Roman", "Courier New", "Helvetica", ...).
bool IsFontFamilyAvailable(const std::string& family);
// The names of the installed font families, in Windows-1252, sorted,
// without duplicates.
std::vector<std::string> ListFontFamilies();

}  // namespace platform

class CFont : public CGdiObject {
public:
  CFont() = default;
  bool CreateFontIndirect(const LOGFONT* lf);
  bool CreateFont(int height, int width, int escapement, int orientation, int weight, std::uint8_t italic,
                  std::uint8_t underline, std::uint8_t strikeOut, std::uint8_t charSet, std::uint8_t outPrecision,
                  std::uint8_t clipPrecision, std::uint8_t quality, std::uint8_t pitchAndFamily, const char* faceName);
  bool GetLogFont(LOGFONT* lf) const;
  void DeleteObject() { m_face.reset(); }
  bool IsCreated() const { return m_face != nullptr; }
  const std::shared_ptr<const platform::FontFace>& Face() const { return m_face; }

private:
  LOGFONT m_logFont;
  std::shared_ptr<const platform::FontFace> m_face;
};

// An image surface: RGB24 (0x00RRGGBB, the form every window and tile
// uses) or ARGB32 (premultiplied, for sources of AlphaBlend).
class CBitmap : public CGdiObject {
public:
  CBitmap() = default;
  ~CBitmap() override;
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;
  CBitmap(CBitmap&& other) noexcept;
  CBitmap& operator=(CBitmap&& other) noexcept;

  // A new surface, cleared to black (RGB24) or transparent (ARGB32).
  // False for sizes below 1 or above kMaxSide.
  bool Create(int width, int height, bool withAlpha = false);
  static constexpr int kMaxSide = 16384;
  void DeleteObject();
  bool IsCreated() const { return m_surface != nullptr; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  bool HasAlpha() const { return m_alpha; }
  // Pixels, row by row from the top; StridePixels() uint32 per row.
  std::uint32_t* GetBits();
  const std::uint32_t* GetBits() const;
  int StridePixels() const;
  // Tells cairo that the pixels were written directly.
  void MarkDirty();
  cairo_surface_t* Surface() const { return m_surface; }
  // Writes the surface as a PNG file (UTF-8 path); false on failure.
  bool SavePng(const std::string& pathUtf8) const;

private:
  cairo_surface_t* m_surface = nullptr;
  int m_width = 0;
  int m_height = 0;
  bool m_alpha = false;
};
