// Skin bitmaps: clipping, blending into a surface, loading BMP files with
// key colours and masks, and reading images stored in projects.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "panel/skins/CSkinBitmap.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/FileVersion.h"
#include "tests/kit/BmpWriter.h"
#include "tests/platform/win/TempDir.h"

namespace {

// A colour image whose pixel (col, row) is 0x00RRGGBB with red = col and
// green = row, plus the given transparency.
std::unique_ptr<CSkinBitmap> MakeImage(int w, int h, std::uint32_t transparency = 0) {
  auto image = std::make_unique<CSkinBitmap>("test", 0);
  platform::DecodedImage d;
  d.width = w;
  d.height = h;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      d.colour.push_back((transparency << 24) | (static_cast<std::uint32_t>(col) << 16) |
                         (static_cast<std::uint32_t>(row) << 8));
  EXPECT_TRUE(image->SetPixels(std::move(d)));
  return image;
}

std::uint32_t Pixel(CBitmap& b, int x, int y) { return b.GetBits()[y * b.StridePixels() + x] & 0xFFFFFFu; }

constexpr std::uint32_t kBlue = 0x0000FFu;

struct Surface {
  CBitmap bitmap;
  std::unique_ptr<CDC> dc;
  explicit Surface(int w = 20, int h = 20) {
    bitmap.Create(w, h);
    dc = std::make_unique<CDC>(bitmap);
    dc->FillSolidRect(0, 0, w, h, RGB(0, 0, 255));
  }
};

// A 24-bit BMP of the given 0x00RRGGBB pixels (rows from the top).
void WriteBmp24(const std::string& path, int w, int h, const std::vector<std::uint32_t>& pixels) {
  tw::kit::BmpSpec spec;
  spec.width = w;
  spec.height = h;
  spec.pixels = tw::kit::Bmp24Rows(w, h, pixels);
  const std::vector<std::uint8_t> f = tw::kit::MakeBmp(spec);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
}

}  // namespace

TEST(CSkinBitmap, DrawLeftOfTheClipStartsAtTheRightSourceColumn) {
  Surface s;
  const auto image = MakeImage(10, 10);
  image->Draw(*s.dc, -3, 0, 10, 10, 0, 0);
  for (int x = 0; x < 7; ++x) EXPECT_EQ(Pixel(s.bitmap, x, 0), static_cast<std::uint32_t>((x + 3) << 16)) << x;
  EXPECT_EQ(Pixel(s.bitmap, 7, 0), kBlue);  // 7 columns only
  EXPECT_EQ(Pixel(s.bitmap, 0, 9), static_cast<std::uint32_t>((3 << 16) | (9 << 8)));
  EXPECT_EQ(Pixel(s.bitmap, 0, 10), kBlue);
}

TEST(CSkinBitmap, ClipToDCClipsToContextAndImage) {
  Surface s(100, 100);
  s.dc->IntersectClipRect(10, 10, 50, 50);
  const auto image = MakeImage(20, 30);
  struct Case {
    int x, y, w, h, srcX, srcY;
    bool empty;
    int ex, ey, ew, eh, esx, esy;
  } cases[] = {
      {0, 0, 20, 20, 0, 0, false, 10, 10, 10, 10, 10, 10},    // left and top of the clip
      {40, 40, 20, 20, 0, 0, false, 40, 40, 10, 10, 0, 0},    // right and bottom of the clip
      {20, 20, 20, 30, 10, 0, false, 20, 20, 10, 30, 10, 0},  // past the image's right edge: 10 columns
      {20, 20, 10, 10, 0, 25, false, 20, 20, 10, 5, 0, 25},   // past the image's bottom edge: 5 rows
      {20, 20, 10, 10, -4, -2, false, 24, 22, 6, 8, 0, 0},    // source left of and above the image
      {20, 20, 10, 10, 20, 0, true, 0, 0, 0, 0, 0, 0},        // source wholly right of the image
      {0, 0, 10, 10, 0, 0, true, 0, 0, 0, 0, 0, 0},           // wholly left of the clip
      {60, 20, 10, 10, 0, 0, true, 0, 0, 0, 0, 0, 0},         // wholly right of the clip
      {20, 20, 0, 10, 0, 0, true, 0, 0, 0, 0, 0, 0},          // nothing to draw
  };
  for (const Case& c : cases) {
    int x = c.x, y = c.y, w = c.w, h = c.h, sx = c.srcX, sy = c.srcY;
    const bool empty = image->ClipToDC(*s.dc, x, y, w, h, sx, sy);
    ASSERT_EQ(empty, c.empty) << c.x << "," << c.y << " src " << c.srcX << "," << c.srcY;
    if (!empty) {
      EXPECT_EQ(x, c.ex);
      EXPECT_EQ(y, c.ey);
      EXPECT_EQ(w, c.ew);
      EXPECT_EQ(h, c.eh);
      EXPECT_EQ(sx, c.esx);
      EXPECT_EQ(sy, c.esy);
    }
  }
}

TEST(CSkinBitmap, DrawsThroughTheViewportAndNeverOutsideTheImage) {
  Surface s;
  s.dc->SetViewportOrg(5, 5);
  const auto image = MakeImage(4, 4);
  // Asks for far more than the image holds: only its 4 x 4 pixels land.
  image->Draw(*s.dc, 0, 0, 50, 50, 0, 0);
  EXPECT_EQ(Pixel(s.bitmap, 5, 5), 0u);
  EXPECT_EQ(Pixel(s.bitmap, 8, 8), static_cast<std::uint32_t>((3 << 16) | (3 << 8)));
  EXPECT_EQ(Pixel(s.bitmap, 9, 5), kBlue);
  EXPECT_EQ(Pixel(s.bitmap, 5, 9), kBlue);
  EXPECT_EQ(Pixel(s.bitmap, 4, 4), kBlue);
}

TEST(CSkinBitmap, PlainGammaAndTintedDrawing) {
  Surface s;
  CSkinBitmap red("red", 0);
  platform::DecodedImage d;
  d.width = d.height = 1;
  d.colour = {0x80FF0000u};
  ASSERT_TRUE(red.SetPixels(std::move(d)));
  red.Draw(*s.dc, 0, 0, 1, 1, 0, 0);
  red.DrawGamma(*s.dc, 1, 0, 1, 1, 0, 0);
  EXPECT_EQ(Pixel(s.bitmap, 0, 0), 0x7F007Fu);
  EXPECT_EQ(Pixel(s.bitmap, 1, 0), 0xBA00BAu);

  CSkinBitmap mask("mask", 1);
  platform::DecodedImage m;
  m.width = 3;
  m.height = 1;
  m.mask = true;
  m.coverage = {255, 0, 128};
  EXPECT_FALSE(red.SetPixels(m));  // a colour image takes no mask
  ASSERT_TRUE(mask.SetPixels(std::move(m)));
  mask.DrawTinted(*s.dc, 0, 1, 3, 1, 0, 0, RGB(255, 255, 0));  // yellow
  EXPECT_EQ(Pixel(s.bitmap, 0, 1), 0xFFFF00u);
  EXPECT_EQ(Pixel(s.bitmap, 1, 1), kBlue);
  const std::uint32_t mid = Pixel(s.bitmap, 2, 1);
  EXPECT_GT(mid >> 16, 150u);
  EXPECT_GT(mid & 0xFF, 150u);
  EXPECT_EQ(mask.GetMaskValue(2, 0), 128);
  EXPECT_EQ(mask.GetMaskValue(3, 0), 0);  // outside
}

TEST(CSkinBitmap, ScreenBitmapBlacksOutTransparentPixels) {
  CSkinBitmap image("bg", 0);
  platform::DecodedImage d;
  d.width = 3;
  d.height = 1;
  d.colour = {0x00112233u, 0x01112233u, 0xFF445566u};
  ASSERT_TRUE(image.SetPixels(std::move(d)));
  image.CreateScreenBitmap();
  CBitmap* b = const_cast<CBitmap*>(image.GetScreenBitmap());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Pixel(*b, 0, 0), 0x112233u);
  EXPECT_EQ(Pixel(*b, 1, 0), 0u);
  EXPECT_EQ(Pixel(*b, 2, 0), 0u);
}

TEST(CSkinBitmap, BmpKeyColourMaskFileAndGreyMask) {
  TempDir dir;
  const std::uint32_t k = 0x00FF00FFu;  // magenta key
  const std::vector<std::uint32_t> pixels = {k, 0x102030u, 0x405060u, k};
  WriteBmp24(dir / "knob.bmp", 2, 2, pixels);

  CSkinBitmap keyed("knob", 0);
  ASSERT_FALSE(keyed.LoadFile((dir / "KNOB.BMP").c_str(), 0, 0));  // found without regard to case
  EXPECT_EQ(keyed.GetWidth(), 2);
  EXPECT_EQ(keyed.GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(keyed.GetPixel(1, 0), 0x00102030u);
  EXPECT_EQ(keyed.GetPixel(1, 1), 0xFF000000u);

  CSkinBitmap opaque("knob", 0);
  ASSERT_FALSE(opaque.LoadFile((dir / "knob.bmp").c_str(), -1, 0));
  EXPECT_EQ(opaque.GetPixel(0, 0), k);

  // A mask companion: its red component is the transparency.
  WriteBmp24(dir / "knob_mask.bmp", 2, 2, {0xFFFFFFu, 0x000000u, 0x808080u, 0x000000u});
  CSkinBitmap masked("knob", 0);
  ASSERT_FALSE(masked.LoadFile((dir / "knob.bmp").c_str(), 0, 0));
  EXPECT_EQ(masked.GetPixel(0, 0), 0xFFFF00FFu);
  EXPECT_EQ(masked.GetPixel(1, 0), 0x00102030u);
  EXPECT_EQ(masked.GetPixel(0, 1), 0x80405060u);
  EXPECT_EQ(masked.GetPixel(1, 1), 0x00FF00FFu);

  CSkinBitmap grey("knob", 1);
  ASSERT_FALSE(grey.LoadFile((dir / "knob.bmp").c_str(), -1, -1));
  EXPECT_EQ(grey.GetMaskValue(0, 0), (255 + 0 + 255) / 3);
  EXPECT_EQ(grey.GetMaskValue(1, 0), (0x10 + 0x20 + 0x30) / 3);

  CSkinBitmap missing("none", 0);
  EXPECT_TRUE(missing.LoadFile((dir / "none.bmp").c_str(), -1, -1));
  EXPECT_FALSE(missing.HasPixels());
  std::ofstream(dir / "broken.png") << "not a png";
  EXPECT_TRUE(missing.LoadFile((dir / "broken.png").c_str(), -1, -1));
  EXPECT_FALSE(missing.HasPixels());
  // A failed load empties an image that held pixels.
  EXPECT_TRUE(keyed.LoadFile((dir / "broken.png").c_str(), -1, -1));
  EXPECT_FALSE(keyed.HasPixels());
  EXPECT_EQ(keyed.GetWidth(), 0);
  EXPECT_EQ(keyed.GetPixel(0, 0), 0u);
}

namespace {

std::vector<std::uint8_t> PngOf(int w, int h, std::uint32_t argb) {
  TempDir dir;
  CBitmap b;
  b.Create(w, h, true);
  std::uint32_t* bits = b.GetBits();
  for (int i = 0; i < h * b.StridePixels(); ++i) bits[i] = argb;
  b.MarkDirty();
  EXPECT_TRUE(b.SavePng(dir / "x.png"));
  std::ifstream f(dir / "x.png", std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// What a memory file holds, taken out of it.
std::vector<std::uint8_t> BytesOf(CMemFile& file) {
  const auto length = static_cast<size_t>(file.GetLength());
  BYTE* bytes = file.Detach();
  std::vector<std::uint8_t> out(bytes, bytes + length);
  std::free(bytes);
  return out;
}

struct StoredImage {
  std::int32_t height = 0, width = 0;
  const char* name = "knob";
  std::int32_t kind = 0;
  std::vector<std::uint8_t> png;
  std::optional<std::int32_t> pngLength;  // none: the data's own length
};

// The stored record as a project holds it.
std::vector<std::uint8_t> Record(const StoredImage& s, std::int32_t version) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << s.height << s.width << CString(s.name);
    if (version >= 95163) ar << s.kind;
    ar << s.pngLength.value_or(static_cast<std::int32_t>(s.png.size()));
    ar.Write(s.png.data(), static_cast<UINT>(s.png.size()));
    ar.Close();
  }
  return BytesOf(file);
}

// Reads a record with the given project version; returns the archive
// exception's cause, or -1 when none was raised.
int Read(CSkinBitmap& image, std::vector<std::uint8_t> bytes, std::int32_t version) {
  tw::ScopedArchiveVersion scope(version);
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  try {
    image.Serialize(ar);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

}  // namespace

TEST(CSkinBitmap, ReadsPngDataStoredInAProject) {
  StoredImage s;
  s.height = 1;  // the stored size gives way to the decoded one
  s.width = 1;
  s.png = PngOf(6, 4, 0xFF204060u);
  for (std::int32_t version : {95000, 95163, tw::kCurrentFileVersion}) {
    CSkinBitmap image;
    ASSERT_EQ(Read(image, Record(s, version), version), -1) << version;
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetHeight(), 4);
    EXPECT_EQ(image.GetFileName(), CString("knob"));
    EXPECT_EQ(image.GetPixel(5, 3), 0x00204060u);
    EXPECT_FALSE(image.IsMask());
  }
  s.kind = 1;
  CSkinBitmap mask;
  ASSERT_EQ(Read(mask, Record(s, 95163), 95163), -1);
  EXPECT_TRUE(mask.IsMask());
  EXPECT_EQ(mask.GetMaskValue(0, 0), 0x60);  // the green of an RGBA image
}

TEST(CSkinBitmap, DamagedProjectRecordsAreRefused) {
  StoredImage s;
  s.png = PngOf(2, 2, 0xFF000000u);
  // A length running past the stream.
  StoredImage longer = s;
  longer.pngLength = static_cast<std::int32_t>(s.png.size()) + 1;
  CSkinBitmap image;
  EXPECT_EQ(Read(image, Record(longer, 95710), 95710), CArchiveException::endOfFile);
  EXPECT_FALSE(image.HasPixels());
  StoredImage negative = s;
  negative.pngLength = -5;
  negative.png.clear();
  EXPECT_NE(Read(image, Record(negative, 95710), 95710), -1);

  // Undecodable PNG data inside its length: the image stays empty, the
  // stream stays in step.
  StoredImage garbage = s;
  garbage.png = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(Read(image, Record(garbage, 95710), 95710), -1);
  EXPECT_FALSE(image.HasPixels());
}

TEST(CSkinBitmap, OldProjectsStoreRawPixelsCheckedAgainstTheSize) {
  auto raw = [](std::int32_t h, std::int32_t w, std::int32_t count, size_t pixelsStored) {
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store);
      ar << h << w << CString("old") << count << std::int32_t{0};
      for (size_t i = 0; i < pixelsStored; ++i) ar << static_cast<std::uint32_t>(0x00010203u + i);
      ar.Close();
    }
    return BytesOf(file);
  };
  CSkinBitmap image;
  ASSERT_EQ(Read(image, raw(2, 3, 6, 6), 94000), -1);
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetPixel(2, 1), 0x00010208u);
  struct Case {
    std::int32_t h, w, count;
    size_t stored;
    int cause;
  } cases[] = {
      {2, 3, 7, 7, CArchiveException::genericException},          // count is not width x height
      {65536, 65536, 1, 1, CArchiveException::genericException},  // width x height overflows 32 bits
      {-2, -3, 6, 6, CArchiveException::genericException},        // negative size
      {2, 3, 6, 5, CArchiveException::endOfFile},                 // pixels missing
      {2, 3, 0, 0, -1},                                           // no pixels stored
  };
  for (const Case& c : cases) {
    CSkinBitmap old;
    EXPECT_EQ(Read(old, raw(c.h, c.w, c.count, c.stored), 94000), c.cause) << c.h << "x" << c.w << " count " << c.count;
    EXPECT_FALSE(old.HasPixels());
  }
}
