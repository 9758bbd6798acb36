// CDC: a device context over a cairo image surface.
//
// Everything the panel and the editors draw goes through one of these. The
// target is a CBitmap (an RGB24 or ARGB32 image surface); windows paint
// into an offscreen bitmap that the window system then shows, so every
// drawing operation, including direct pixel writes, works on memory.
//
// Coordinates are logical; device = logical + viewport origin (MM_TEXT
// mapping only). The clip is a rectangle in device coordinates, always
// inside the surface; IntersectClipRect narrows it, SelectClipRgn(nullptr)
// resets it to the whole surface. SaveDC/RestoreDC keep the whole state.
//
// The geometry follows the rules that code written for GDI relies on:
// - MoveTo/LineTo and Polyline leave out the last pixel of each line
//   (a closed outline drawn as a polyline therefore meets its start);
// - Rectangle, Ellipse, FillRect and friends cover [left, right) x [top,
//   bottom): the right and bottom edges are outside. Rectangle and Ellipse
//   draw their outline with the pen on the outermost pixels (a wider pen
//   grows inwards, as PS_INSIDEFRAME does) and fill the inside with the
//   brush; with the null pen they cover one pixel less to the right and
//   below, as GDI does;
// - lines of pen width 0 or 1 are exact (no antialiasing); wider pens are
//   stroked with round ends;
// - SetPixel/GetPixel are direct buffer accesses.
//
// Texts are Windows-1252 (CString's bytes) and are converted to UTF-8 only
// for cairo. TextOut places the text by the alignment flags; with OPAQUE
// background mode the text box is filled with the background colour first.
//
// Blits copy between contexts (or from bitmaps) with raster operations,
// colour keys (TransparentBlt), masks (MaskBlt) and alpha (AlphaBlend); they
// are clipped to the destination clip and to the source surface.
//
// Direct writers (skin bitmaps blend straight into the surface) use
// GetBits, StridePixels, GetViewportOrg and GetClipBox: the pixel of
// logical (x, y) is GetBits()[(y + vy) * StridePixels() + (x + vx)].
//
// GUI thread only; a context is not shared between threads.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/gfx/GdiObjects.h"
#include "platform/gfx/GdiTypes.h"

// Background modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
// Text alignment (SetTextAlign).
enum : unsigned {
  TA_LEFT = 0,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_TOP = 0,
  TA_BOTTOM = 8,
  TA_BASELINE = 24,
  TA_UPDATECP = 1
};
// DrawText formats.
enum : unsigned {
  DT_TOP = 0,
  DT_LEFT = 0,
  DT_CENTER = 1,
  DT_RIGHT = 2,
  DT_VCENTER = 4,
  DT_BOTTOM = 8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_EXPANDTABS = 0x40,
  DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800,
  DT_END_ELLIPSIS = 0x8000
};
// ExtTextOut options.
enum : unsigned { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };
// Raster operations of BitBlt.
enum : std::uint32_t {
  SRCCOPY = 0x00CC0020,
  SRCPAINT = 0x00EE0086,
  SRCAND = 0x008800C6,
  SRCINVERT = 0x00660046,
  SRCERASE = 0x00440328,
  NOTSRCCOPY = 0x00330008,
  DSTINVERT = 0x00550009,
  PATCOPY = 0x00F00021,
  BLACKNESS = 0x00000042,
  WHITENESS = 0x00FF0062
};
// Polygon fill modes.
enum : int { ALTERNATE = 1, WINDING = 2 };
// Result of GetClipBox.
enum : int { ERROR_REGION = 0, NULLREGION = 1, SIMPLEREGION = 2 };
// AlphaBlend.
enum : std::uint8_t { AC_SRC_OVER = 0, AC_SRC_ALPHA = 1 };
struct BLENDFUNCTION {
  std::uint8_t BlendOp = AC_SRC_OVER;
  std::uint8_t BlendFlags = 0;
  std::uint8_t SourceConstantAlpha = 255;
  std::uint8_t AlphaFormat = 0;  // AC_SRC_ALPHA: the source's own (premultiplied) alpha counts
};

struct TEXTMETRIC {
  std::int32_t tmHeight = 0;
  std::int32_t tmAscent = 0;
  std::int32_t tmDescent = 0;
  std::int32_t tmInternalLeading = 0;
  std::int32_t tmExternalLeading = 0;
  std::int32_t tmAveCharWidth = 0;
  std::int32_t tmMaxCharWidth = 0;
  std::int32_t tmWeight = 0;
};

class CDC {
public:
  CDC();
  // A context drawing into target (kept alive by the context).
  explicit CDC(CBitmap& target);
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // A memory context without a surface: select a bitmap to draw. Drawing
  // without a surface does nothing.
  bool CreateCompatibleDC(CDC* /*other*/) { return true; }
  // Selects the target surface; returns the previous one (may be null).
  CBitmap* SelectObject(CBitmap* bitmap);
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  // Stock pens, brushes and the default font; returns the previous object
  // of that kind (a stock object returns null).
  CGdiObject* SelectStockObject(int index);
  bool HasSurface() const { return m_surface != nullptr; }
  // A cairo context for code that draws with cairo itself (add-on GUI
  // parts): clipped to the current clip, origin at the viewport origin;
  // null without a surface. Valid until the next call on this context.
  cairo_t* GetNativeContext() { return Cairo(); }
  CBitmap* GetSelectedBitmap() const { return m_bitmap; }

  // State.
  int SaveDC();
  bool RestoreDC(int saved);  // -1: the last one
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(CPoint p) { return SetViewportOrg(p.x, p.y); }
  CPoint OffsetViewportOrg(int dx, int dy);
  CPoint GetViewportOrg() const { return m_state.viewport; }
  COLORREF SetTextColor(COLORREF c);
  COLORREF GetTextColor() const { return m_state.textColour; }
  COLORREF SetBkColor(COLORREF c);
  COLORREF GetBkColor() const { return m_state.bkColour; }
  int SetBkMode(int mode);
  int GetBkMode() const { return m_state.bkMode; }
  unsigned SetTextAlign(unsigned flags);
  unsigned GetTextAlign() const { return m_state.textAlign; }
  int SetPolyFillMode(int mode);
  const CPen& GetCurrentPen() const { return m_state.pen; }
  const CBrush& GetCurrentBrush() const { return m_state.brush; }

  // Clipping (rectangles in logical coordinates).
  int GetClipBox(RECT* rect) const;
  CRect GetClipBox() const;
  int IntersectClipRect(int l, int t, int r, int b);
  int IntersectClipRect(const RECT& r) { return IntersectClipRect(r.left, r.top, r.right, r.bottom); }
  // nullptr: the whole surface; otherwise exactly that rectangle
  // (logical), cut to the surface.
  int SelectClipRgn(const RECT* rect);
  bool PtVisible(int x, int y) const;

  // Pixels.
  COLORREF SetPixel(int x, int y, COLORREF c);
  void SetPixelV(int x, int y, COLORREF c) { SetPixel(x, y, c); }
  // CLR_INVALID (0xFFFFFFFF) outside the clip.
  COLORREF GetPixel(int x, int y) const;
  static constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

  // Lines.
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
  bool LineTo(int x, int y);
  bool LineTo(CPoint p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const { return m_state.position; }
  bool Polyline(const POINT* points, int count);

  // Shapes.
  bool Rectangle(int l, int t, int r, int b);
  bool Rectangle(const RECT& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
  bool Ellipse(int l, int t, int r, int b);
  bool Ellipse(const RECT& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
  bool Polygon(const POINT* points, int count);
  void FillSolidRect(const RECT& r, COLORREF c);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c) { FillSolidRect(CRect(x, y, x + cx, y + cy), c); }
  void FillRect(const RECT& r, const CBrush* brush);
  // A one-pixel frame just inside r.
  void FrameRect(const RECT& r, const CBrush* brush);
  void Draw3dRect(const RECT& r, COLORREF topLeft, COLORREF bottomRight);
  void InvertRect(const RECT& r);
  // A dotted frame just inside r, drawn by inverting every other pixel, so
  // drawing it twice takes it away.
  void DrawFocusRect(const RECT& r);

  // Text (Windows-1252).
  bool TextOut(int x, int y, std::string_view text);
  bool ExtTextOut(int x, int y, unsigned options, const RECT* rect, std::string_view text);
  // Returns the height of the text drawn (or measured with DT_CALCRECT,
  // which also sets rect's right and bottom).
  int DrawText(std::string_view text, RECT* rect, unsigned format);
  CSize GetTextExtent(std::string_view text) const;
  bool GetTextMetrics(TEXTMETRIC* tm) const;
  // The face currently selected (never null).
  const platform::FontFace& GetCurrentFace() const;

  // Blits; the source is another context (its surface) or a bitmap.
  bool BitBlt(int x, int y, int w, int h, const CDC* src, int sx, int sy, std::uint32_t rop);
  bool BitBlt(int x, int y, int w, int h, const CBitmap* src, int sx, int sy, std::uint32_t rop);
  // Nearest-neighbour scaling, SRCCOPY only.
  bool StretchBlt(int x, int y, int w, int h, const CDC* src, int sx, int sy, int sw, int sh, std::uint32_t rop);
  // Copies every source pixel except those of the key colour; scales
  // nearest-neighbour when the sizes differ.
  bool TransparentBlt(int x, int y, int w, int h, const CDC* src, int sx, int sy, int sw, int sh, COLORREF key);
  // Copies the source where the mask (same size as the source rectangle,
  // at mx, my) is not black; keeps the destination where it is black.
  bool MaskBlt(int x, int y, int w, int h, const CDC* src, int sx, int sy, const CBitmap& mask, int mx, int my);
  bool AlphaBlend(int x, int y, int w, int h, const CDC* src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend);
  bool AlphaBlend(int x, int y, int w, int h, const CBitmap* src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend);

  // Direct access for writers that blend into the surface themselves.
  // Null without a surface. Call MarkDirty after writing.
  std::uint32_t* GetBits() const;
  int StridePixels() const;
  CSize GetSurfaceSize() const;
  void MarkDirty();

private:
  struct State {
    CPoint viewport;
    CRect clip;  // device coordinates, inside the surface
    CPoint position;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    unsigned textAlign = TA_LEFT | TA_TOP;
    int fillMode = ALTERNATE;
    CPen pen;
    CBrush brush;
    std::shared_ptr<const platform::FontFace> font;
    CPen* penObject = nullptr;
    CBrush* brushObject = nullptr;
    CFont* fontObject = nullptr;
  };

  // Pixels a blit reads: a surface's memory with its size.
  struct SourceView {
    const std::uint32_t* bits = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
    bool alpha = false;
  };
  enum class BlitMode { rop, key, mask, alpha };
  struct BlitParams {
    BlitMode mode = BlitMode::rop;
    std::uint32_t rop = SRCCOPY;
    std::uint32_t key = 0;                    // pixel form
    const std::uint32_t* maskBits = nullptr;  // mask view (mode mask)
    int maskStride = 0, maskWidth = 0, maskHeight = 0, maskX = 0, maskY = 0;
    BLENDFUNCTION blend;
  };

  void AttachSurface(CBitmap* bitmap);
  CRect SurfaceRect() const;
  CRect ToDevice(const RECT& r) const;
  std::uint32_t PixelValue(COLORREF c) const;
  // A cairo context on the surface, clipped, with the viewport applied.
  cairo_t* Cairo();
  void SetFont(cairo_t* cr) const;
  void PutPixelDevice(int dx, int dy, std::uint32_t pixel);
  void FillDeviceRect(CRect device, std::uint32_t pixel);
  void ThinLine(int x0, int y0, int x1, int y1);
  void WideLine(int x0, int y0, int x1, int y1);
  void FillPath(cairo_t* cr, COLORREF colour);
  void DrawTextLine(int x, int y, std::string_view text);
  SourceView ViewOf(const CDC* src, int& sx, int& sy) const;
  static SourceView ViewOf(const CBitmap* src);
  bool Blit(int x, int y, int w, int h, const SourceView& src, int sx, int sy, int sw, int sh,
            const BlitParams& params);

  CBitmap* m_bitmap = nullptr;
  cairo_surface_t* m_surface = nullptr;  // own reference
  cairo_t* m_cairo = nullptr;
  State m_state;
  std::vector<State> m_saved;
  int m_dashPhase = 0;
};
