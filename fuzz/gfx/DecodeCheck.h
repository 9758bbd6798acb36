// What both decoder targets check of one decode: a refusal leaves the
// output as it was and says why; an accepted image holds together (its
// size within the limits, one pixel for each position) and every pixel can
// be read.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gfx/ImageDecode.h"

inline void FuzzCheck(bool ok) {
  if (!ok) std::abort();
}

inline void CheckDecode(platform::DecodeResult result, const platform::DecodedImage& out, const std::string& error,
                        bool maskMode) {
  if (result != platform::DecodeResult::ok) {
    FuzzCheck(!error.empty());
    FuzzCheck(out.width == 7 && out.height == 1 && out.colour.size() == 7 && out.coverage.empty());
    return;
  }
  FuzzCheck(platform::ImageSizeAllowed(out.width, out.height));
  const size_t count = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
  FuzzCheck(out.mask == maskMode);
  FuzzCheck(maskMode ? out.coverage.size() == count && out.colour.empty()
                     : out.colour.size() == count && out.coverage.empty());
  volatile std::uint32_t sum = 0;
  for (std::uint32_t p : out.colour) sum = sum + p;
  for (std::uint8_t p : out.coverage) sum = sum + p;
}

// An output that a refusal must leave alone.
inline platform::DecodedImage FuzzSentinel() {
  platform::DecodedImage s;
  s.width = 7;
  s.height = 1;
  s.colour.assign(7, 0x12345678u);
  return s;
}
