// AnimDescription: the frame geometry of an animated skin image and the
// ".txt" description file it is read from.
//
// A skinned control image (knob, slider, button, bar graph) is a strip of
// frames stacked vertically: frame n starts at y = n x frame height. The
// description beside the image (same path, ".txt" in place of the
// extension) says how to cut it and how the mouse drives the control:
//
//   type            slider | knob | animated | button | bargraph
//   frame_size      width height
//   padding         top bottom left right
//   handle_rect     left top right bottom      (slider handle picture)
//   handle_range    start end   (also "segment"; bar graph: base, step)
//   mouse_response  first letter: v/t vertical, h/f horizontal, c click,
//                   r rotary, s step (also "orientation", "tiled")
//   segment_count   n   (also "line_end_length")
//   transparent_pixel x y
//
// Tokens are separated by one blank or comma (blanks after it are
// skipped); a token starting with ';' ends the line; keys are compared
// exactly, so a line with leading blanks is one token and sets nothing.
// Numbers read as strtol does (text that is no number is 0).
//
// Geometry from a description or a project stream is not trusted: once
// the image size is known, ClampToImage keeps frames, the last frame index
// and the handle picture inside the image, so that no blit computed from
// them reads outside the pixels.
//
// Threads: GUI thread (file reading).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct AnimDescription {
  enum Type : int32_t { kSlider = 0, kAnimated = 1, kButton = 2, kBarGraph = 3 };

  int32_t segmentCount = 5;
  int32_t mouseResponse = -1;
  int32_t handleRangeEnd = 50;
  int32_t handleRangeStart = 0;
  int32_t handleRect[4] = {0, 0, 10, 10};  // left, top, right, bottom
  int32_t frameWidth = 10;
  int32_t frameHeight = 10;
  int32_t lastFrame = -1;
  int32_t type = kAnimated;
  int32_t paddingLeft = 0;
  int32_t paddingRight = 0;
  int32_t paddingTop = 0;
  int32_t paddingBottom = 0;

  // Read from the description, not stored in the object.
  bool frameSizeGiven = false;
  int32_t transparentX = -1;
  int32_t transparentY = -1;

  // One line of a description (its line end already removed).
  void ApplyLine(std::string_view line);
  // Every line of a description text.
  void ApplyText(std::string_view text);
  // The description file for an image path (".txt" in place of the
  // extension); false when it cannot be read (the fields stay).
  bool ReadFile(const std::string& imagePath);

  // After the image is loaded: the frames follow the frame size when one
  // was given (last frame = height / frame height - 1, 0 for a frame height
  // below 1), else the whole image is one frame. Then ClampToImage.
  void ComputeFrames(int32_t imageWidth, int32_t imageHeight);
  // Keeps the geometry inside an image of that size: frame sizes 1..size
  // (a frame size below 1 becomes the image's), last frame 0..frames-1,
  // handle rectangle inside the image, paddings and segment counts
  // non-negative and bounded. An image without pixels (0 x 0) is left as
  // it is: nothing is drawn from it.
  void ClampToImage(int32_t imageWidth, int32_t imageHeight);

  // (padding left + right + frame width, padding top + bottom + frame
  // height): the control's size on the panel.
  void GetPaddedSize(int32_t& width, int32_t& height) const;
};

// The tokens of a description line, by the rules above.
std::vector<std::string_view> SplitDescriptionLine(std::string_view line);

// path without its extension ('.' after the last separator) + ".txt".
std::string DescriptionPathFor(const std::string& imagePath);

}  // namespace tw
