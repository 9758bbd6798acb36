// Image descriptions: the ".txt" keys, the token rules, the frames derived
// from the image size and the clamping of hostile geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/skins/AnimDescription.h"

using tw::AnimDescription;

TEST(AnimDescription, TokensSplitAtOneBlankOrCommaAndStopAtAComment) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;
  };
  // Separators in a row, such as a comma and a blank or four blanks, give no empty tokens. A blank
  // at the start is different: the whole line comes back as one token, blanks included, so an
  // indented line does not begin with a plain key.
  const Case cases[] = {
      {"frame_size 40 40", {"frame_size", "40", "40"}},
      {"frame_size 40,40", {"frame_size", "40", "40"}},
      {"frame_size 40, 40", {"frame_size", "40", "40"}},
      {"frame_size 40    40", {"frame_size", "40", "40"}},
      {"  frame_size 40 40", {"  frame_size 40 40"}},
      {"type slider ;a comment with words", {"type", "slider"}},
      {"; only a comment", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (std::string_view t : tw::SplitDescriptionLine(c.line)) got.emplace_back(t);
    EXPECT_EQ(got, c.tokens) << c.line;
  }
}

TEST(AnimDescription, KeysSetTheirFields) {
  AnimDescription d;
  // The order of the values matters: padding is top, bottom, left, right, so "1, 2, 3, 4" puts 3
  // on the left. The segment key fills the handle range and line_end_length the segment count.
  d.ApplyText(
      "type slider ;the rest is ignored\r\n"
      "padding 1, 2, 3, 4\n"
      "handle_rect 5 6 7 8\n"
      "segment 2 30\n"
      "line_end_length 9\n"
      "transparent_pixel 3 4\n"
      "orientation horizontal\n");
  EXPECT_EQ(d.type, AnimDescription::kSlider);
  EXPECT_EQ(d.paddingTop, 1);
  EXPECT_EQ(d.paddingBottom, 2);
  EXPECT_EQ(d.paddingLeft, 3);
  EXPECT_EQ(d.paddingRight, 4);
  EXPECT_EQ(d.handleRect[0], 5);
  EXPECT_EQ(d.handleRect[3], 8);
  EXPECT_EQ(d.handleRangeStart, 2);
  EXPECT_EQ(d.handleRangeEnd, 30);
  EXPECT_EQ(d.segmentCount, 9);
  EXPECT_EQ(d.transparentX, 3);
  EXPECT_EQ(d.transparentY, 4);
  EXPECT_EQ(d.mouseResponse, 1);
  EXPECT_FALSE(d.frameSizeGiven);

  // A later line adds to what the text has set, so the paddings still count: 40 + 3 + 4 = 47 wide
  // and 40 + 1 + 2 = 43 high.
  d.ApplyLine("frame_size 40 40");
  d.ComputeFrames(40, 400);
  int32_t w = 0, h = 0;
  d.GetPaddedSize(w, h);
  EXPECT_EQ(w, 40 + 7);
  EXPECT_EQ(h, 40 + 3);
}

TEST(AnimDescription, MouseResponseByFirstLetterAndCaseMattersForKeys) {
  struct Case {
    const char* line;
    int32_t response;
  };
  // An unknown word, a key in the wrong case and a missing value all end at -1, which is also the
  // response of an untouched description.
  const Case cases[] = {
      {"orientation horizontal", 1},  {"tiled false", 1},         {"mouse_response rotary", 3},
      {"mouse_response vertical", 0}, {"tiled true", 0},          {"mouse_response click", 2},
      {"mouse_response step", 4},     {"mouse_response xyz", -1}, {"Mouse_response rotary", -1},
      {"mouse_response", -1},
  };
  for (const Case& c : cases) {
    AnimDescription d;
    d.ApplyLine(c.line);
    EXPECT_EQ(d.mouseResponse, c.response) << c.line;
  }
  AnimDescription d;
  d.ApplyLine("Type slider");
  EXPECT_EQ(d.type, AnimDescription::kAnimated);
  d.ApplyLine("handle_range 7");  // a missing second value sets nothing
  EXPECT_EQ(d.handleRangeStart, 0);
  EXPECT_EQ(d.handleRangeEnd, 50);
}

TEST(AnimDescription, FramesFollowTheImage) {
  struct Case {
    const char* text;
    int32_t imageW, imageH;
    int32_t frameW, frameH, lastFrame;
  };
  // The last frame is an index from 0: 400 / 40 gives ten frames, so 9. A size of zero or less
  // takes the image's own, so "0 20" on a 30 x 100 image becomes 30 x 20 with 100 / 20 = 5 frames
  // and a last index of 4.
  const Case cases[] = {
      {"frame_size 40 40", 40, 400, 40, 40, 9},
      {"frame_size 40 0", 40, 400, 40, 400, 0},  // no frame height: one frame
      {"", 64, 64, 64, 64, 0},                   // no description: the whole image
      {"frame_size 40 40", 40, 30, 40, 30, 0},   // shorter than one frame: cut to the image
      {"frame_size 100 -5", 40, 80, 40, 80, 0},  // negative and oversized sizes
      {"frame_size 0 20", 30, 100, 30, 20, 4},
  };
  for (const Case& c : cases) {
    AnimDescription d;
    d.ApplyText(c.text);
    d.ComputeFrames(c.imageW, c.imageH);
    EXPECT_EQ(d.frameWidth, c.frameW) << c.text;
    EXPECT_EQ(d.frameHeight, c.frameH) << c.text;
    EXPECT_EQ(d.lastFrame, c.lastFrame) << c.text;
    // No frame reaches past the image.
    EXPECT_LE((d.lastFrame + 1) * d.frameHeight, c.imageH) << c.text;
    EXPECT_LE(d.frameWidth, c.imageW) << c.text;
  }
  AnimDescription plain;
  plain.ComputeFrames(64, 64);
  EXPECT_EQ(plain.type, AnimDescription::kAnimated);
  EXPECT_EQ(plain.mouseResponse, -1);
  EXPECT_EQ(plain.handleRangeStart, 0);
  EXPECT_EQ(plain.handleRangeEnd, 50);
  EXPECT_EQ(plain.segmentCount, 5);
}

TEST(AnimDescription, HostileGeometryIsClampedToTheImage) {
  AnimDescription d;
  d.frameWidth = 1 << 30;
  d.frameHeight = -7;
  d.lastFrame = 1000;
  d.handleRect[0] = -20;
  d.handleRect[1] = 5;
  d.handleRect[2] = 500;
  d.handleRect[3] = 2;  // bottom above top
  d.paddingLeft = -3;
  d.paddingTop = 1 << 30;
  d.segmentCount = -1;
  // The sizes are settled together with the frame index: height -7 becomes the full 64, only one
  // such frame fits, so index 1000 drops to 0. A bottom edge of 2 above a top of 5 is raised to 5,
  // which leaves an empty rectangle and not an inverted one.
  d.ClampToImage(32, 64);
  EXPECT_EQ(d.frameWidth, 32);
  EXPECT_EQ(d.frameHeight, 64);
  EXPECT_EQ(d.lastFrame, 0);
  EXPECT_EQ(d.handleRect[0], 0);
  EXPECT_EQ(d.handleRect[2], 32);
  EXPECT_EQ(d.handleRect[1], 5);
  EXPECT_EQ(d.handleRect[3], 5);
  EXPECT_EQ(d.paddingLeft, 0);
  EXPECT_LT(d.paddingTop, 1 << 20);
  EXPECT_EQ(d.segmentCount, 0);

  AnimDescription frames;
  frames.frameWidth = 10;
  frames.frameHeight = 10;
  frames.lastFrame = -1;
  frames.ClampToImage(10, 45);
  EXPECT_EQ(frames.lastFrame, 0);
  frames.lastFrame = 9;
  // Only whole frames count: 45 / 10 gives four, so index 9 becomes 3 and the last five rows
  // belong to no frame.
  frames.ClampToImage(10, 45);
  EXPECT_EQ(frames.lastFrame, 3);
}
