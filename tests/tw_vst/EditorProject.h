// A pass-through project whose stored skin "default" brings a tiled 64 x 64
// background with a pattern that names each pixel (so a picture of the
// editor shows where each copy of the image landed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/PngWriter.h"
#include "tests/tw_vst/PassThroughProject.h"

namespace tw::test {

// The background's pixel at (x, y) of the image, 0x00RRGGBB.
inline uint32_t BackgroundPixel(int x, int y) {
  return 0x400000u | (static_cast<uint32_t>(x * 4) << 8) | static_cast<uint32_t>(y * 4);
}

inline kit::SkinImageSpec TiledBackground(int size = 64) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels.push_back(0xFF000000u | BackgroundPixel(x, y));
  kit::SkinImageSpec image;
  image.fileName = "background";
  image.png = kit::EncodePngRgba(size, size, pixels);
  image.frameWidth = image.frameHeight = size;
  image.handleRect[2] = image.handleRect[3] = size;
  image.mouseResponse = 0;  // the "tiled" mark
  return image;
}

inline PassThroughSpec EditorSpec(int32_t width = 300, int32_t height = 200, std::string about = {}) {
  PassThroughSpec spec;
  spec.editorWidth = width;
  spec.editorHeight = height;
  spec.aboutText = std::move(about);
  kit::SkinSpec skin;
  skin.name = "default";
  skin.images.push_back(TiledBackground());
  spec.skins.push_back(skin);
  return spec;
}

}  // namespace tw::test
