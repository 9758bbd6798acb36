// A pass-through project whose stored skin "default" brings a tiled 64 x 64
// background and a group box "lines" image, each with a pattern that names
// every pixel (so a picture of the editor shows where each copy landed),
// and whose top module holds a panel group box and, inside it, a titled
// "Slider", and a plain module whose frame shows its title at the panel's
// top-left corner.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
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

// The "lines" image of the group box: a 16 x 16 frame, line ends 4 long,
// lines 4 thick (20 x 20 pixels), each pixel a colour of its own position.
inline uint32_t LinesPixel(int x, int y) {
  return static_cast<uint32_t>(x * 12) << 16 | static_cast<uint32_t>(y * 12) << 8 | 0x40u;
}

inline kit::SkinImageSpec GroupBoxLines() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) pixels.push_back(0xFF000000u | LinesPixel(x, y));
  kit::SkinImageSpec image;
  image.fileName = "lines";
  image.png = kit::EncodePngRgba(20, 20, pixels);
  image.frameWidth = image.frameHeight = 16;
  image.segmentCount = 4;  // the line end length
  return image;
}

// The group box "Knobs" of the editor project.
constexpr int32_t kGroupBoxRect[4] = {40, 50, 240, 170};
// The slider "Level" inside it: its frame's top-left corner is the title's.
constexpr int32_t kSliderRect[4] = {70, 80, 130, 140};
// The plain module: a module keeps no place on the panel, so its frame
// lies at (0, 0), sized to its title.
constexpr const char* kPlainModuleTitle = "Notes";

inline PassThroughSpec EditorSpec(int32_t width = 300, int32_t height = 200, std::string about = {}) {
  PassThroughSpec spec;
  spec.editorWidth = width;
  spec.editorHeight = height;
  spec.aboutText = std::move(about);
  kit::SkinSpec skin;
  skin.name = "default";
  skin.images.push_back(TiledBackground());
  skin.images.push_back(GroupBoxLines());
  spec.skins.push_back(skin);
  PanelBoxSpec box;
  box.title = "Knobs";
  std::copy(std::begin(kGroupBoxRect), std::end(kGroupBoxRect), box.rect);
  spec.panelBoxes.push_back(box);
  PanelSliderSpec slider;
  slider.title = "Level";
  std::copy(std::begin(kSliderRect), std::end(kSliderRect), slider.rect);
  spec.sliders.push_back(slider);
  spec.panelModules.push_back(kPlainModuleTitle);
  return spec;
}

}  // namespace tw::test
