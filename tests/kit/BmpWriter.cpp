/*
 * Builds BMP images in memory as byte vectors. MakeBmp first works out where the palette and the
 * pixels start, allocates everything before the pixels as zeros, then stores little-endian fields
 * at fixed offsets, so a field it does not write reads as 0. The pixel bytes go on last, and the
 * total size is filled in after them. Bmp24Rows makes rows that a caller can hand over as those
 * pixel bytes.
 */
#include "tests/kit/BmpWriter.h"

#include <cstddef>

namespace tw::kit {

namespace {

void Put16(std::vector<uint8_t>& v, std::size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}

void Put32(std::vector<uint8_t>& v, std::size_t at, uint32_t x) {
  for (std::size_t i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

}  // namespace

std::vector<uint8_t> MakeBmp(const BmpSpec& spec) {
  const bool core = spec.headerSize == 12;
  const std::size_t entry = core ? 3 : 4;
  // Masks take room of their own only after a 40-byte header; in a larger one headerSize already
  // covers them. With a 40-byte header, three masks and two palette entries, the palette starts at
  // 14 + 40 + 12 = 66 and the pixels at 74.
  const std::size_t maskBytes = spec.headerSize == 40 ? spec.masks.size() * 4 : 0;
  const std::size_t paletteAt = 14 + spec.headerSize + maskBytes;
  const std::size_t pixelsAt = paletteAt + spec.palette.size() * entry;
  std::vector<uint8_t> v(pixelsAt, 0);
  v[0] = 'B';
  v[1] = 'M';
  Put32(v, 10, static_cast<uint32_t>(pixelsAt));
  Put32(v, 14, spec.headerSize);
  if (core) {
    Put16(v, 18, static_cast<uint32_t>(spec.width));
    Put16(v, 20, static_cast<uint32_t>(spec.height));
    Put16(v, 22, 1);
    Put16(v, 24, spec.bits);
  } else {
    Put32(v, 18, static_cast<uint32_t>(spec.width));
    Put32(v, 22, static_cast<uint32_t>(spec.height));
    Put16(v, 26, 1);
    Put16(v, 28, spec.bits);
    Put32(v, 30, spec.compression);
    Put32(v, 34, static_cast<uint32_t>(spec.pixels.size()));
    Put32(v, 46, static_cast<uint32_t>(spec.palette.size()));
    // Masks sit right after the 40-byte part, inside a larger header or
    // after a 40-byte one.
    for (std::size_t i = 0; i < spec.masks.size() && (spec.headerSize == 40 || 40 + i * 4 + 4 <= spec.headerSize); ++i)
      Put32(v, 54 + i * 4, spec.masks[i]);
  }
  // Blue goes first, and the fourth byte of a 4-byte entry stays 0.
  for (std::size_t i = 0; i < spec.palette.size(); ++i) {
    const uint32_t c = spec.palette[i];
    v[paletteAt + i * entry] = static_cast<uint8_t>(c);
    v[paletteAt + i * entry + 1] = static_cast<uint8_t>(c >> 8);
    v[paletteAt + i * entry + 2] = static_cast<uint8_t>(c >> 16);
  }
  v.insert(v.end(), spec.pixels.begin(), spec.pixels.end());
  Put32(v, 2, static_cast<uint32_t>(v.size()));
  return v;
}

std::vector<uint8_t> Bmp24Rows(int width, int height, const std::vector<uint32_t>& pixels) {
  // Rounds each row up to a multiple of 4 bytes: 3 pixels take 9 bytes and get 12, 4 pixels take
  // exactly 12.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> rows(stride * static_cast<std::size_t>(height), 0);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const uint32_t p =
          pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(col)];
      // The top row lands in the last stride, since the file holds the bottom row first.
      uint8_t* d = &rows[static_cast<std::size_t>(height - 1 - row) * stride + static_cast<std::size_t>(col) * 3];
      d[0] = static_cast<uint8_t>(p);
      d[1] = static_cast<uint8_t>(p >> 8);
      d[2] = static_cast<uint8_t>(p >> 16);
    }
  return rows;
}

}  // namespace tw::kit
