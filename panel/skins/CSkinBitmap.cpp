/*
 * Holds a skin image either as colour pixels or as an 8-bit mask, fills it from a file or a
 * project stream, and blends it onto a device context. LoadFile and the PNG branch of Serialize
 * pass decoded images through SetPixels, which refuses one of the wrong kind. In colour pixels the
 * top byte is transparency: 0 is opaque and 0xFF transparent. The drawing methods clip with
 * ClipToDC first, and BlendInto then relies on that without checks of its own. CreateScreenBitmap
 * makes an opaque copy, which FreePixels drops together with the pixels.
 */
#include "panel/skins/CSkinBitmap.h"

#include <algorithm>
#include <mutex>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/Text.h"
#include "platform/gfx/SkinBlend.h"
#include "platform/win/Paths.h"
#include "project/FileVersion.h"

IMPLEMENT_SERIAL(CSkinBitmap, CObject, 1)

namespace {

// Project versions that changed the stored image record.
constexpr std::int32_t kVersionPngData = 94961;    // PNG data in place of raw pixels
constexpr std::int32_t kVersionImageKind = 95163;  // the kind (mask or colour) is stored

// The file system name of a skin path, found without regard to case.
std::optional<std::string> FindImageFile(const CString& path) {
  // Skin paths are 8-bit Windows text and may hold backslashes, so both are converted before the
  // search on disk.
  if (path.IsEmpty()) return std::nullopt;
  return platform::FindFileNoCase(platform::ToPosixSeparators(platform::Cp1252ToUtf8(path.str())));
}

// A dot before the last slash belongs to a folder name: "a.png/knob" has no extension. ext must be
// given in lower case, as only the path's side is folded.
bool HasExtension(const std::string& path, const char* ext) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string e = path.substr(dot + 1);
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e == ext;
}

std::string WithoutExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

int Red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int Green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

}  // namespace

CSkinBitmap::CSkinBitmap(const CString& fileName, int kind) : m_kind(kind), m_fileName(fileName) {}

CSkinBitmap::~CSkinBitmap() = default;

// Clearing alone would keep the vectors' memory. The screen copy goes as well, since it was made
// from these pixels and CreateScreenBitmap does not replace an existing one.
void CSkinBitmap::FreePixels() {
  m_colour.clear();
  m_colour.shrink_to_fit();
  m_mask.clear();
  m_mask.shrink_to_fit();
  m_screenBitmap.reset();
}

bool CSkinBitmap::SetPixels(platform::DecodedImage image) {
  // Checked before anything is freed, so a refused image leaves the current pixels in place.
  if (image.mask != IsMask()) return false;
  FreePixels();
  m_width = image.width;
  m_height = image.height;
  if (image.mask)
    m_mask = std::move(image.coverage);
  else
    m_colour = std::move(image.colour);
  return true;
}

// Returns true on failure. The old pixels go first, so a failed load leaves an image of 0 x 0
// rather than the previous picture.
bool CSkinBitmap::LoadFile(const CString& path, int keyX, int keyY) {
  FreePixels();
  m_width = m_height = 0;
  const std::optional<std::string> file = FindImageFile(path);
  if (!file) return true;
  platform::DecodedImage image;
  // A PNG is taken as decoded; the companion mask and the key position apply to colour BMP files
  // alone.
  if (HasExtension(*file, "png")) {
    if (platform::DecodePngFile(*file, IsMask(), image) != platform::DecodeResult::ok) return true;
    return !SetPixels(std::move(image));
  }
  if (platform::DecodeBmpFile(*file, image) != platform::DecodeResult::ok) return true;
  if (IsMask()) {
    // A grey mask from the average of the components.
    platform::DecodedImage mask;
    mask.width = image.width;
    mask.height = image.height;
    mask.mask = true;
    mask.coverage.resize(image.colour.size());
    for (size_t i = 0; i < image.colour.size(); ++i) {
      const std::uint32_t p = image.colour[i];
      // The plain average: components 30, 60 and 90 give a coverage of 60.
      mask.coverage[i] = static_cast<std::uint8_t>((Red(p) + Green(p) + Blue(p)) / 3);
    }
    return !SetPixels(std::move(mask));
  }
  // Transparency from the "_mask.bmp" companion (its red component: white
  // transparent, black opaque; outside the mask transparent), else from the
  // key colour.
  platform::DecodedImage companion;
  const std::optional<std::string> maskFile = platform::FindFileNoCase(WithoutExtension(*file) + "_mask.bmp");
  const bool haveMask = maskFile && platform::DecodeBmpFile(*maskFile, companion) == platform::DecodeResult::ok;
  // The key is a position in the image, not a colour. The companion mask takes precedence, and a
  // position outside the image, such as the -1 a description starts with, turns keying off.
  const bool haveKey = !haveMask && keyX >= 0 && keyY >= 0 && keyX < image.width && keyY < image.height;
  const std::uint32_t key =
      haveKey ? image.colour[static_cast<size_t>(keyY) * static_cast<size_t>(image.width) + static_cast<size_t>(keyX)]
              : 0;
  for (int row = 0; row < image.height; ++row) {
    for (int col = 0; col < image.width; ++col) {
      std::uint32_t& p =
          image.colour[static_cast<size_t>(row) * static_cast<size_t>(image.width) + static_cast<size_t>(col)];
      // The top byte is cleared to opaque, then set from the mask or the key below.
      p &= 0xFFFFFFu;
      if (haveMask) {
        const bool inside = row < companion.height && col < companion.width;
        const int tt = inside ? Red(companion.colour[static_cast<size_t>(row) * static_cast<size_t>(companion.width) +
                                                     static_cast<size_t>(col)])
                              : 0xFF;
        p |= static_cast<std::uint32_t>(tt) << 24;
      } else if (haveKey && p == key) {
        p = 0xFF000000u;
      }
    }
  }
  return !SetPixels(std::move(image));
}

// Reads two record layouts, told apart by the archive version. Height comes before width in both.
void CSkinBitmap::Serialize(CArchive& ar) {
  if (ar.IsStoring()) throw CArchiveException(CArchiveException::genericException);
  FreePixels();
  m_width = m_height = 0;
  try {
    std::int32_t height = 0, width = 0;
    ar >> height >> width;
    ar >> m_fileName;
    // The kind must be known before the pixels are read, because IsMask decides how they are
    // decoded. Older streams keep the kind the object already has.
    if (GetArchiveVersion() >= kVersionImageKind) ar >> m_kind;
    if (GetArchiveVersion() >= kVersionPngData) {
      std::int32_t length = 0;
      ar >> length;
      // A negative length would become a huge size_t when the buffer is sized.
      if (length < 0) throw CArchiveException(CArchiveException::genericException);
      ar.EnsureRemaining(static_cast<ULONGLONG>(length));
      std::vector<std::uint8_t> png(static_cast<size_t>(length));
      if (length > 0) ar.ReadExact(png.data(), static_cast<UINT>(length));
      // Undecodable data leaves the image without pixels; the stream stays
      // in step, and the skin treats the image as missing.
      platform::DecodedImage image;
      if (platform::DecodePngMemory(png, IsMask(), image) == platform::DecodeResult::ok) SetPixels(std::move(image));
      return;
    }
    // Older projects: raw colour pixels, count = width x height.
    std::int32_t count = 0, unused = 0;
    ar >> count >> unused;
    // A record without pixels is accepted and leaves the image at 0 x 0.
    if (count < 1) return;
    // This layout has no mask form. The product is taken in 64 bits so that it cannot wrap: 65536
    // x 65536 would not fit in int32.
    if (IsMask() || !platform::ImageSizeAllowed(width, height) ||
        static_cast<std::int64_t>(count) != static_cast<std::int64_t>(width) * height)
      throw CArchiveException(CArchiveException::genericException);
    ar.EnsureRemaining(static_cast<ULONGLONG>(count) * 4);
    std::vector<std::uint32_t> pixels(static_cast<size_t>(count));
    for (std::uint32_t& p : pixels) ar >> p;
    // The members are set after the last pixel has arrived, so size and pixel count agree.
    m_width = width;
    m_height = height;
    m_colour = std::move(pixels);
  } catch (...) {
    // A stream that fails midway must not leave a half-read image; the caller still gets the
    // exception.
    FreePixels();
    m_width = m_height = 0;
    throw;
  }
}

// Outside the image, or for a mask image, the answer is 0, which is also the value of an opaque
// black pixel.
std::uint32_t CSkinBitmap::GetPixel(int col, int row) const {
  if (m_colour.empty() || col < 0 || row < 0 || col >= m_width || row >= m_height) return 0;
  return m_colour[static_cast<size_t>(row) * static_cast<size_t>(m_width) + static_cast<size_t>(col)];
}

std::uint8_t CSkinBitmap::GetMaskValue(int col, int row) const {
  if (m_mask.empty() || col < 0 || row < 0 || col >= m_width || row >= m_height) return 0;
  return m_mask[static_cast<size_t>(row) * static_cast<size_t>(m_width) + static_cast<size_t>(col)];
}

// Cuts the rectangle in place and returns true when nothing is left to draw. With x 10, w 20, srcX
// 0, a clip box from 15 to 100 and an image 16 wide, the drawn part runs from 15 to 26, so srcX
// becomes 5 and w 11.
bool CSkinBitmap::ClipToDC(const CDC& dc, int& x, int& y, int& w, int& h, int& srcX, int& srcY) const {
  const CRect clip = dc.GetClipBox();
  // The drawn area is the destination rectangle cut to the clip box and to
  // the part of it whose source lies inside the image.
  const long long left = std::max<long long>({x, clip.left, static_cast<long long>(x) - srcX});
  // The sums are made in 64 bits, so large coordinates cannot overflow before they are cut.
  const long long top = std::max<long long>({y, clip.top, static_cast<long long>(y) - srcY});
  const long long right = std::min<long long>({static_cast<long long>(x) + w, clip.right,
                                               static_cast<long long>(x) + (static_cast<long long>(m_width) - srcX)});
  const long long bottom = std::min<long long>({static_cast<long long>(y) + h, clip.bottom,
                                                static_cast<long long>(y) + (static_cast<long long>(m_height) - srcY)});
  if (right <= left || bottom <= top) return true;
  // The source moves by as much as the corner did, and this must happen before x and y are
  // overwritten. A negative source start works too: srcX -3 at x 10 moves the left edge to 13 and
  // srcX to 0.
  srcX += static_cast<int>(left - x);
  srcY += static_cast<int>(top - y);
  x = static_cast<int>(left);
  y = static_cast<int>(top);
  w = static_cast<int>(right - left);
  h = static_cast<int>(bottom - top);
  return false;
}

namespace {

// Puts each pixel of the (already clipped) source rectangle on the
// context's surface through blend(source pixel, surface pixel), keeping the
// surface's top byte.
template <class Pixel, class Blend>
void BlendInto(CDC& dc, int x, int y, int w, int h, const std::vector<Pixel>& pixels, int width, int srcX, int srcY,
               Blend blend) {
  // Needs a context with a surface and a rectangle that is not empty; the callers test both.
  std::uint32_t* bits = dc.GetBits();
  const size_t stride = static_cast<size_t>(dc.StridePixels());
  // Clipping was done in the context's own coordinates; the viewport origin is added here to reach
  // the surface's pixels.
  const CPoint vp = dc.GetViewportOrg();
  for (int i = 0; i < h; ++i) {
    const Pixel* src = &pixels[static_cast<size_t>(srcY + i) * static_cast<size_t>(width) + static_cast<size_t>(srcX)];
    std::uint32_t* dst = bits + static_cast<size_t>(y + i + vp.y) * stride + static_cast<size_t>(x + vp.x);
    for (int j = 0; j < w; ++j) dst[j] = (dst[j] & 0xFF000000u) | blend(src[j], dst[j]);
  }
  dc.MarkDirty();
}

}  // namespace

void CSkinBitmap::DrawBlended(CDC& dc, int x, int y, int w, int h, int srcX, int srcY, BlendMode mode) const {
  // ClipToDC comes last because it changes the coordinates, which are this call's own copies and
  // go on to BlendInto. Mask images have no colour pixels and draw nothing here.
  if (m_colour.empty() || !dc.HasSurface() || ClipToDC(dc, x, y, w, h, srcX, srcY)) return;
  // The mode is chosen once per call, not once per pixel.
  if (mode == BlendMode::plain)
    BlendInto(dc, x, y, w, h, m_colour, m_width, srcX, srcY, platform::BlendPlain);
  else
    BlendInto(dc, x, y, w, h, m_colour, m_width, srcX, srcY, platform::BlendGamma);
}

void CSkinBitmap::Draw(CDC& dc, int x, int y, int w, int h, int srcX, int srcY) const {
  DrawBlended(dc, x, y, w, h, srcX, srcY, BlendMode::plain);
}

void CSkinBitmap::DrawGamma(CDC& dc, int x, int y, int w, int h, int srcX, int srcY) const {
  DrawBlended(dc, x, y, w, h, srcX, srcY, BlendMode::gamma);
}

// Draws one colour through the mask's coverage, so an image loaded as colour draws nothing.
void CSkinBitmap::DrawTinted(CDC& dc, int x, int y, int w, int h, int srcX, int srcY, COLORREF colour) const {
  if (m_mask.empty() || !dc.HasSurface() || ClipToDC(dc, x, y, w, h, srcX, srcY)) return;
  // A COLORREF has red in its lowest byte, while the surface pixels have blue there.
  const std::uint32_t tint = ColorrefToPixel(colour);
  BlendInto(dc, x, y, w, h, m_mask, m_width, srcX, srcY,
            [tint](std::uint8_t coverage, std::uint32_t dst) { return platform::BlendTinted(tint, coverage, dst); });
}

namespace {
// Skin images are shared by the editors of every instance, which may open
// on threads of their own: the opaque copy is made once, under this lock,
// and every view asks for it (so sees it made) before it draws with it.
std::mutex g_screenBitmapLock;
}  // namespace

void CSkinBitmap::CreateScreenBitmap() {
  const std::lock_guard<std::mutex> lock(g_screenBitmapLock);
  // Tested under the lock, so a second thread that waited finds the finished copy and leaves.
  if (m_screenBitmap || m_colour.empty()) return;
  auto bitmap = std::make_unique<CBitmap>();
  // On failure no copy is kept, and a later call tries again.
  if (!bitmap->Create(m_width, m_height)) return;
  std::uint32_t* bits = bitmap->GetBits();
  // The bitmap's rows may be longer than the image is wide, so its own stride is used for the
  // target.
  const size_t stride = static_cast<size_t>(bitmap->StridePixels());
  for (int row = 0; row < m_height; ++row)
    for (int col = 0; col < m_width; ++col) {
      const std::uint32_t p =
          m_colour[static_cast<size_t>(row) * static_cast<size_t>(m_width) + static_cast<size_t>(col)];
      // There is no partial blending here: a pixel with any transparency at all, even a top byte
      // of 1, becomes black.
      bits[static_cast<size_t>(row) * stride + static_cast<size_t>(col)] = (p >> 24) != 0 ? 0 : (p & 0xFFFFFFu);
    }
  bitmap->MarkDirty();
  // Stored once it is completely filled.
  m_screenBitmap = std::move(bitmap);
}

namespace tw {
void RegisterSkinBitmapClass() { CRuntimeClass::RegisterClass(RUNTIME_CLASS(CSkinBitmap)); }
}  // namespace tw
