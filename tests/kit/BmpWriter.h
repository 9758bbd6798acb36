// BmpWriter: BMP files for tests (the skin image reader, its fuzz seeds).
//
// Writes the file header, a core (12-byte) or info header of 40 to 124
// bytes, bit-field masks (after a 40-byte header, or inside a larger one),
// the palette (3-byte entries after a core header, 4-byte otherwise) and
// the pixel data exactly as given: the caller supplies rows (bottom-up
// unless the height is negative, padded to 4 bytes) or RLE codes, so tests
// can also write files that lie about their contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw::kit {

struct BmpSpec {
  uint32_t headerSize = 40;  // 12, 40, 52, 56, 108 or 124
  int32_t width = 1;
  int32_t height = 1;  // negative: rows from the top
  uint16_t bits = 24;
  uint32_t compression = 0;       // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint32_t> masks;    // red, green, blue (, alpha)
  std::vector<uint8_t> pixels;    // written after the palette as they are
};

std::vector<uint8_t> MakeBmp(const BmpSpec& spec);

// Bottom-up 24-bit rows of 0x00RRGGBB pixels given from the top row.
std::vector<uint8_t> Bmp24Rows(int width, int height, const std::vector<uint32_t>& pixels);

}  // namespace tw::kit
