// CSkinBitmap: one skin image in memory and its drawing.
//
// A colour image (kind other than 1) holds one uint32 per pixel,
// 0xTTRRGGBB with a transparency TT (0 opaque, 0xFF fully transparent); a
// mask image (kind 1) holds one coverage byte per pixel. Rows run from the
// top.
//
// Images come from skin folders (LoadFile: PNG, or BMP with an optional
// "_mask.bmp" companion or a transparent key pixel) or from projects
// (Serialize: PNG data, or raw pixels in old projects). They are drawn by
// writing straight into the pixels of the device context's surface:
// Draw blends by transparency, DrawGamma does the same in linear light,
// DrawTinted paints a colour through a mask image. CreateScreenBitmap makes
// an opaque copy for plain copies (a panel background), once, safely for
// editors on several threads.
//
// Every drawing call clips to the context's clip box and to the image, so
// no pixel outside either is read or written.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classlib/CObject.h"
#include "platform/classlib/CString.h"
#include "platform/gfx/CDC.h"
#include "platform/gfx/ImageDecode.h"

class CSkinBitmap : public CObject {
public:
  DECLARE_SERIAL(CSkinBitmap)

  // kind 1: an 8-bit grey mask; anything else: colour. The image starts
  // empty (0 x 0, no pixels).
  explicit CSkinBitmap(const CString& fileName = CString(), int kind = 0);
  ~CSkinBitmap() override;

  // Loads a PNG or BMP file (Windows-1252 path, '\' or '/' separators,
  // found without regard to case). For a BMP without a "_mask.bmp"
  // companion, the pixel at (keyX, keyY) is the transparent colour, none
  // when keyX is negative. Returns true on failure (the image is then
  // empty).
  bool LoadFile(const CString& path, int keyX, int keyY);
  // Reads the image stored in a project (loading only). A damaged record
  // raises CArchiveException and leaves the image empty.
  void Serialize(CArchive& ar) override;

  void Draw(CDC& dc, int x, int y, int w, int h, int srcX, int srcY) const;
  void DrawGamma(CDC& dc, int x, int y, int w, int h, int srcX, int srcY) const;
  void DrawTinted(CDC& dc, int x, int y, int w, int h, int srcX, int srcY, COLORREF colour) const;

  // 0 outside the image or without pixels.
  std::uint32_t GetPixel(int col, int row) const;
  std::uint8_t GetMaskValue(int col, int row) const;

  // Builds the opaque screen copy once: pixels with any transparency become
  // black.
  void CreateScreenBitmap();
  const CBitmap* GetScreenBitmap() const { return m_screenBitmap.get(); }

  // Clips a drawing of the source rectangle (srcX, srcY, w, h) at logical
  // (x, y) to the context's clip box and to the image; true when nothing is
  // left.
  bool ClipToDC(const CDC& dc, int& x, int& y, int& w, int& h, int& srcX, int& srcY) const;

  bool HasPixels() const { return !m_colour.empty() || !m_mask.empty(); }
  bool IsMask() const { return m_kind == 1; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetKind() const { return m_kind; }
  const CString& GetFileName() const { return m_fileName; }
  void SetFileName(const CString& name) { m_fileName = name; }
  // Takes decoded pixels (of the image's kind); false when the kind does
  // not match.
  bool SetPixels(platform::DecodedImage image);

protected:
  void FreePixels();

  std::int32_t m_height = 0;
  std::int32_t m_width = 0;
  std::int32_t m_kind = 0;
  std::vector<std::uint32_t> m_colour;  // colour images
  std::vector<std::uint8_t> m_mask;     // mask images
  CString m_fileName;
  std::unique_ptr<CBitmap> m_screenBitmap;

private:
  enum class BlendMode { plain, gamma };
  void DrawBlended(CDC& dc, int x, int y, int w, int h, int srcX, int srcY, BlendMode mode) const;
};

namespace tw {
// Registers CSkinBitmap with the class library (once; later calls do
// nothing).
void RegisterSkinBitmapClass();
}  // namespace tw
