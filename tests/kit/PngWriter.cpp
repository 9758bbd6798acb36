/*
 * Builds a PNG in memory. The public encoders turn their pixels into packed rows of samples and
 * hand them to one shared routine, which emits the signature, the header chunk, a single
 * compressed data chunk and the end chunk. One helper frames the chunks with length and checksum.
 */
#include "tests/kit/PngWriter.h"

#include <zlib.h>

namespace tw::kit {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The CRC covers the type and the data but not the length, so start is taken after the length has
// gone out.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> Encode(int width, int height, int colourType, int channels, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, static_cast<uint32_t>(width));
  Put32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(colourType), 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  // Each row: filter byte 0, then the samples.
  std::vector<uint8_t> raw;
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    // rows must hold stride * height bytes; with width 3 and 4 channels, row 1 is bytes 12 to 23.
    raw.insert(raw.end(), rows.begin() + static_cast<long>(y * stride),
               rows.begin() + static_cast<long>((y + 1) * stride));
  }
  // compressBound gives the worst-case size; compress then overwrites size with the length it
  // used, and the resize cuts the buffer to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> idat(size);
  compress(idat.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  idat.resize(size);
  Chunk(png, "IDAT", idat);
  Chunk(png, "IEND", {});
  return png;
}

}  // namespace

std::vector<uint8_t> EncodePngRgba(int width, int height, const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> rows;
  rows.reserve(pixels.size() * 4);
  for (uint32_t p : pixels) {
    // PNG wants R, G, B, A: 0x80FF0010 becomes FF 00 10 80.
    rows.push_back(static_cast<uint8_t>(p >> 16));
    rows.push_back(static_cast<uint8_t>(p >> 8));
    rows.push_back(static_cast<uint8_t>(p));
    rows.push_back(static_cast<uint8_t>(p >> 24));
  }
  return Encode(width, height, 6, 4, rows);
}

std::vector<uint8_t> EncodePngGrey(int width, int height, const std::vector<uint8_t>& grey) {
  return Encode(width, height, 0, 1, grey);
}

std::vector<uint8_t> SolidPng(int width, int height, uint32_t argb) {
  return EncodePngRgba(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb));
}

}  // namespace tw::kit
