// Any bytes as an image description and as a "global.txt": reading ends,
// nothing is read out of bounds, and the geometry clamped to an image
// stays inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "panel/skins/AnimDescription.h"
#include "panel/skins/SkinStyleFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  tw::AnimDescription d;
  d.ApplyText(text);
  const int32_t w = 1 + static_cast<int32_t>(size % 97), h = 1 + static_cast<int32_t>(size % 389);
  d.ComputeFrames(w, h);
  if (d.frameWidth < 1 || d.frameWidth > w || d.frameHeight < 1 || d.frameHeight > h) abort();
  if (d.lastFrame < 0 || static_cast<int64_t>(d.lastFrame + 1) * d.frameHeight > h) abort();
  if (d.handleRect[0] < 0 || d.handleRect[2] > w || d.handleRect[0] > d.handleRect[2]) abort();
  if (d.handleRect[1] < 0 || d.handleRect[3] > h || d.handleRect[1] > d.handleRect[3]) abort();
  int32_t pw = 0, ph = 0;
  d.GetPaddedSize(pw, ph);
  if (pw < 0 || ph < 0) abort();

  std::vector<std::unique_ptr<SkinFontInfo>> styles;
  tw::ReadSkinStyleText(
      text, [](const std::string& family) { return family == "Arial" ? family : std::string(); }, styles);
  for (const auto& s : styles)
    if (!s) abort();
  return 0;
}
