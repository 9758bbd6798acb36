// PngWriter: small PNG files for tests (8-bit RGBA or 8-bit grey, no
// interlace, filter 0 on every row, zlib's compression).
#pragma once

#include <cstdint>
#include <vector>

namespace tw::kit {

// pixels: width x height values 0xAARRGGBB (alpha 255 opaque), top row first.
std::vector<uint8_t> EncodePngRgba(int width, int height, const std::vector<uint32_t>& pixels);
// grey: width x height bytes, top row first.
std::vector<uint8_t> EncodePngGrey(int width, int height, const std::vector<uint8_t>& grey);
// A width x height RGBA image of one colour.
std::vector<uint8_t> SolidPng(int width, int height, uint32_t argb);

}  // namespace tw::kit
