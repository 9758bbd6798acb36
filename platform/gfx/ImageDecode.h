// PNG and BMP decoding into the pixel forms of skin images.
//
// Colour images come out as one uint32 per pixel, 0xTTRRGGBB, rows from the
// top: TT is a transparency (0x00 opaque, 0xFF fully transparent), the
// inverse of an alpha. Mask images come out as one coverage byte per pixel.
//
// PNG goes through libpng (Debian's 1.6): every colour type (grey, grey with
// alpha, palette with or without tRNS, RGB, RGBA, 1 to 16 bits, interlaced
// or not) is turned into 8-bit RGBA first, so no pixel is ever left unset.
// In mask mode each pixel gives one byte: the grey value of grey images,
// the blue of RGB and palette images, the green of RGBA images.
//
// BMP is our own reader: core (12-byte) and info headers of 40 to 124
// bytes, 1/4/8-bit palettes, 16/24/32 bits with or without bit fields,
// RLE4/RLE8, bottom-up and top-down rows. Pixels come out opaque (BMP
// transparency is a key colour or a separate mask, chosen by the caller).
//
// Every size and offset in a file is checked against the data before it is
// used, and images above kMaxImageSide per side or kMaxImagePixels in all
// are refused before anything is allocated. On failure the output is left
// as it was and the error text says why.
//
// Not for the audio thread (allocates, reads files). Thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

inline constexpr int kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 24;  // 16 M pixels, 64 MB of colour

struct DecodedImage {
  int width = 0;
  int height = 0;
  bool mask = false;
  std::vector<std::uint32_t> colour;   // width * height, when !mask
  std::vector<std::uint8_t> coverage;  // width * height, when mask
};

enum class DecodeResult {
  ok = 0,
  cannotOpen,  // the file cannot be opened or read
  tooLarge,    // the size is refused (or memory ran out)
  corrupt,     // not a valid image (truncated, inconsistent, unsupported)
};

// PNG from memory or from a file (UTF-8 path).
DecodeResult DecodePngMemory(std::span<const std::uint8_t> data, bool maskMode, DecodedImage& out,
                             std::string* error = nullptr);
DecodeResult DecodePngFile(const std::string& path, bool maskMode, DecodedImage& out, std::string* error = nullptr);

// BMP from memory or from a file; always colour (0x00RRGGBB, opaque).
DecodeResult DecodeBmpMemory(std::span<const std::uint8_t> data, DecodedImage& out, std::string* error = nullptr);
DecodeResult DecodeBmpFile(const std::string& path, DecodedImage& out, std::string* error = nullptr);

// The whole file (UTF-8 path), refusing files above maxBytes.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes);

// True when width x height is within the limits above.
bool ImageSizeAllowed(std::int64_t width, std::int64_t height);

}  // namespace platform
