/*
 * Turns the text beside a skin image into frame geometry and fits that geometry to the loaded
 * image. ReadFile hands the text to ApplyText, which feeds each line to ApplyLine; a line changes
 * just the fields its key names, so the rest keep their earlier values. The numbers are stored
 * unchecked at that stage. ComputeFrames has to follow once the image size is known, because it
 * derives the last frame and ends in ClampToImage.
 */
#include "panel/skins/AnimDescription.h"

#include <algorithm>
#include <fstream>

#include "base/Conversion.h"
#include "platform/classlib/Text.h"

namespace tw {

namespace {

// Bounds for numbers that only place things (paddings, segment counts):
// far beyond any real skin, small enough that sums of them stay in int32.
constexpr int32_t kMaxPadding = 1 << 16;
constexpr int32_t kMaxSegments = 1 << 16;

int32_t Number(std::string_view token) { return platform::TextToInt32(token, 10); }

// Letters are matched in lower case; an unknown one keeps the current response.
int32_t MouseResponseFor(char c, int32_t current) {
  switch (c) {
    case 'v':
    case 't': return 0;
    case 'h':
    case 'f': return 1;
    case 'c': return 2;
    case 'r': return 3;
    case 's': return 4;
    default: return current;
  }
}

}  // namespace

// The tokens are views into line, so they must not outlive its text. "padding 1, 2" gives
// "padding", "1" and "2", since blanks after the separator are dropped.
std::vector<std::string_view> SplitDescriptionLine(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::string_view rest = line;
  while (!rest.empty()) {
    const size_t cut = rest.find_first_of(" ,");
    std::string_view token;
    if (cut != std::string_view::npos && cut != 0) {
      token = rest.substr(0, cut);
      rest = rest.substr(cut + 1);
      const size_t text = rest.find_first_not_of(" \t");
      rest = text == std::string_view::npos ? std::string_view() : rest.substr(text);
    } else {
      // Reached for the last token, and also when the rest starts with a separator: "1 ,2 3" gives
      // "1" and then ",2 3" as one token.
      token = rest;
      rest = {};
    }
    // A token has at least one character here, because a cut at position 0 takes the whole
    // non-empty rest.
    if (token.front() == ';') break;
    tokens.push_back(token);
  }
  return tokens;
}

// A known key with too few values changes nothing, and surplus values are ignored. When a key is
// repeated, the later line wins.
void AnimDescription::ApplyLine(std::string_view line) {
  const std::vector<std::string_view> t = SplitDescriptionLine(line);
  const size_t n = t.size();
  if (n == 0) return;
  const std::string_view key = t[0];
  if (key == "type" && n >= 2) {
    if (t[1] == "slider")
      type = kSlider;
    else if (t[1] == "knob" || t[1] == "animated")
      type = kAnimated;
    else if (t[1] == "button")
      type = kButton;
    else if (t[1] == "bargraph")
      type = kBarGraph;
  }
  if (key == "frame_size" && n >= 3) {
    frameWidth = Number(t[1]);
    frameHeight = Number(t[2]);
    frameSizeGiven = true;
  }
  if (key == "padding" && n >= 5) {
    paddingTop = Number(t[1]);
    paddingBottom = Number(t[2]);
    paddingLeft = Number(t[3]);
    paddingRight = Number(t[4]);
  }
  if (key == "handle_rect" && n >= 5) {
    for (int i = 0; i < 4; ++i) handleRect[i] = Number(t[1 + i]);
  }
  if ((key == "handle_range" || key == "segment") && n >= 3) {
    handleRangeStart = Number(t[1]);
    handleRangeEnd = Number(t[2]);
  }
  if ((key == "orientation" || key == "tiled" || key == "mouse_response") && n >= 2 && !t[1].empty())
    mouseResponse = MouseResponseFor(t[1].front(), mouseResponse);
  if ((key == "segment_count" || key == "line_end_length") && n >= 2) segmentCount = Number(t[1]);
  if (key == "transparent_pixel" && n >= 3) {
    transparentX = Number(t[1]);
    transparentY = Number(t[2]);
  }
}

void AnimDescription::ApplyText(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Lines may end in CR LF; without this the last token would carry the CR, and "slider" would
    // not compare equal.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ApplyLine(line);
    if (end == std::string_view::npos) break;
    text = text.substr(end + 1);
  }
}

bool AnimDescription::ReadFile(const std::string& imagePath) {
  std::ifstream in(DescriptionPathFor(imagePath), std::ios::binary);
  if (!in) return false;
  // Descriptions are a few lines; anything past this is not one.
  constexpr std::streamsize kMaxDescription = 64 * 1024;
  std::string text(static_cast<size_t>(kMaxDescription), '\0');
  // A shorter file makes this read fail at its end, which is expected; gcount tells how much
  // arrived and the text is cut to that.
  in.read(text.data(), kMaxDescription);
  text.resize(static_cast<size_t>(in.gcount()));
  ApplyText(text);
  return true;
}

void AnimDescription::ComputeFrames(int32_t imageWidth, int32_t imageHeight) {
  if (frameSizeGiven) {
    // An image 640 high with frames of 64 gives 640 / 64 - 1 = 9. A frame taller than the image
    // gives -1, which ClampToImage raises to 0.
    lastFrame = frameHeight >= 1 ? imageHeight / frameHeight - 1 : 0;
  } else {
    frameWidth = imageWidth;
    frameHeight = imageHeight;
    lastFrame = 0;
  }
  ClampToImage(imageWidth, imageHeight);
}

void AnimDescription::ClampToImage(int32_t imageWidth, int32_t imageHeight) {
  paddingLeft = std::clamp(paddingLeft, 0, kMaxPadding);
  paddingRight = std::clamp(paddingRight, 0, kMaxPadding);
  paddingTop = std::clamp(paddingTop, 0, kMaxPadding);
  paddingBottom = std::clamp(paddingBottom, 0, kMaxPadding);
  segmentCount = std::clamp(segmentCount, 0, kMaxSegments);
  // An image without pixels stops here, as the limits below would be empty ranges and the frame
  // height could end up as a zero divisor.
  if (imageWidth <= 0 || imageHeight <= 0) return;
  // A frame of no height is the whole image (one frame); a frame larger
  // than the image is cut to it.
  if (frameWidth < 1 || frameWidth > imageWidth) frameWidth = imageWidth;
  if (frameHeight < 1) frameHeight = imageHeight;
  frameHeight = std::min(frameHeight, imageHeight);
  // The frame height is within 1..imageHeight by now, so the division is defined and the upper
  // limit is at least 0.
  lastFrame = std::clamp(lastFrame, 0, imageHeight / frameHeight - 1);
  handleRect[0] = std::clamp(handleRect[0], 0, imageWidth);
  // The left edge is clamped first because it is the lower limit for the right one; top and bottom
  // follow the same order.
  handleRect[2] = std::clamp(handleRect[2], handleRect[0], imageWidth);
  handleRect[1] = std::clamp(handleRect[1], 0, imageHeight);
  handleRect[3] = std::clamp(handleRect[3], handleRect[1], imageHeight);
}

void AnimDescription::GetPaddedSize(int32_t& width, int32_t& height) const {
  width = paddingLeft + paddingRight + frameWidth;
  height = paddingTop + paddingBottom + frameHeight;
}

std::string DescriptionPathFor(const std::string& imagePath) {
  return StripExtension(CString(imagePath)).str() + ".txt";
}

}  // namespace tw
