// Writes the seed corpora of the image decoder targets: small PNG files of
// every colour type and depth (written with libpng) and BMP files of every
// header and pixel form the reader takes (written byte by byte).
//   gfx_seeds DIR   ->  DIR/png/*.png, DIR/bmp/*.bmp
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kit/BmpWriter.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps bytes of value 10 from being expanded to CR LF on platforms that translate
// text. The temporary stream closes at the end of the statement, so the file is written out before
// save returns.
void save(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Follows libpng's fixed order: header and palette go into the info struct, png_write_info emits
// them, then come the rows and the end chunk. withTrns has an effect only for palette images. If
// the file can't be opened, the form is skipped.
void writePng(const fs::path& path, int colourType, int depth, bool interlaced, bool withTrns) {
  const int w = 5, h = 3;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this must be set before the first call that can
  // fail; the branch frees both structs and closes the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    png_set_PLTE(png, info, palette, 4);
    // Two alpha values for four entries: entry 0 is transparent, entry 1 about half, and entries
    // without a value count as opaque.
    if (withTrns) {
      png_byte alpha[2] = {0, 128};
      png_set_tRNS(png, info, alpha, 2, nullptr);
    }
  }
  png_write_info(png, info);
  int channels = 1;
  if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  if (colourType == PNG_COLOR_TYPE_RGB) channels = 3;
  if (colourType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
  // Rounds up to whole bytes, since shallow depths pack several pixels in one: depth 1 grey gives
  // (5 + 7) / 8 = 1, depth 2 palette (10 + 7) / 8 = 2, 16-bit RGBA 40.
  const size_t rowBytes = (static_cast<size_t>(w) * channels * depth + 7) / 8;
  std::vector<std::vector<png_byte>> rows(h, std::vector<png_byte>(rowBytes));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < h; ++y) {
    for (size_t i = 0; i < rowBytes; ++i) rows[y][i] = static_cast<png_byte>((i * 37 + y * 91) & 0xFF);
    // A whole byte is an index here, and the palette has only four entries: 91 becomes 3. At depth
    // 2 every index already fits.
    if (colourType == PNG_COLOR_TYPE_PALETTE && depth == 8)
      for (auto& b : rows[y]) b &= 3;
    pointers.push_back(rows[y].data());
  }
  // Given the whole image, libpng makes the Adam7 passes itself, so interlaced forms need no loop.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Repeatable filler that wraps at 256: byte 9 is 264 - 256 = 8.
std::vector<unsigned char> pattern(size_t n) {
  std::vector<unsigned char> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(i * 29 + 3);
  return p;
}

// A BMP of 5 x 3 pixels (or -3: top-down) in one form.
std::vector<uint8_t> bmp(uint32_t headerSize, int32_t height, uint16_t bits, uint32_t compression, size_t paletteSize,
                         std::vector<uint32_t> masks, std::vector<uint8_t> pixels) {
  tw::kit::BmpSpec spec;
  spec.headerSize = headerSize;
  spec.width = 5;
  spec.height = height;
  spec.bits = bits;
  spec.compression = compression;
  // The mask keeps each entry to 24 bits: entry 7 is 0x119A477, stored as 0x19A477.
  for (size_t i = 0; i < paletteSize; ++i) spec.palette.push_back(static_cast<uint32_t>(i * 0x283C11u) & 0xFFFFFFu);
  spec.masks = std::move(masks);
  spec.pixels = std::move(pixels);
  return tw::kit::MakeBmp(spec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gfx_seeds DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  // Neither writer creates directories, so both must exist first; existing ones are accepted.
  fs::create_directories(dir / "png");
  fs::create_directories(dir / "bmp");
  struct PngForm {
    const char* name;
    int type, depth;
    bool interlaced, trns;
  } forms[] = {
      {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},      {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
      {"grey16", PNG_COLOR_TYPE_GRAY, 16, true, false},     {"greyalpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
      {"pal2trns", PNG_COLOR_TYPE_PALETTE, 2, false, true}, {"pal8", PNG_COLOR_TYPE_PALETTE, 8, true, false},
      {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},        {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
      {"rgba8i", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false}, {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
  };
  for (const PngForm& f : forms)
    writePng(dir / "png" / (std::string(f.name) + ".png"), f.type, f.depth, f.interlaced, f.trns);

  // 5 x 3 pixels in each form; rows padded to 4 bytes.
  // Rows padded to 4 bytes.
  save(dir / "bmp" / "bits1.bmp", bmp(40, 3, 1, 0, 2, {}, pattern(12)));
  save(dir / "bmp" / "bits4.bmp", bmp(40, 3, 4, 0, 16, {}, pattern(12)));
  // Top-down; 5 bytes pad to 8, times 3 rows is 24. The full palette covers any byte value.
  save(dir / "bmp" / "bits8.bmp", bmp(40, -3, 8, 0, 256, {}, pattern(24)));
  save(dir / "bmp" / "bits16.bmp", bmp(40, 3, 16, 0, 0, {}, pattern(36)));
  save(dir / "bmp" / "bits16_565.bmp", bmp(40, 3, 16, 3, 0, {0xF800, 0x07E0, 0x001F}, pattern(36)));
  save(dir / "bmp" / "bits24.bmp", bmp(40, 3, 24, 0, 0, {}, pattern(48)));
  save(dir / "bmp" / "bits32_v4.bmp", bmp(108, 3, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, pattern(60)));
  save(dir / "bmp" / "core24.bmp", bmp(12, 3, 24, 0, 0, {}, pattern(48)));
  // Run, literal with its pad byte, end of line, delta, run, end of bitmap. The first row fills
  // exactly: 2 + 3 = 5 pixels.
  save(dir / "bmp" / "rle8.bmp", bmp(40, 3, 8, 1, 4, {}, {2, 1, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 2, 2, 0, 1}));
  // Each byte holds two indices, so the run 5, 0x12 gives 1 2 1 2 1.
  save(dir / "bmp" / "rle4.bmp", bmp(40, 3, 4, 2, 4, {}, {5, 0x12, 0, 0, 0, 4, 0x31, 0x20, 0, 0, 4, 0x33, 0, 1}));
  return 0;
}
