// The project-stream writer against bytes written by hand.
#include <gtest/gtest.h>

#include "tests/kit/ProjectStreamWriter.h"

namespace {

using tw::kit::ModuleSpec;
using tw::kit::PinSpec;
using tw::kit::ProjectStreamWriter;

TEST(ProjectStreamWriter, ModuleWithOnePinMatchesHandWrittenBytes) {
  ProjectStreamWriter w(95710);
  ModuleSpec m;
  m.typeId = "ADSR";
  m.title = "Env";
  m.rect[0] = 1, m.rect[1] = 2, m.rect[2] = 3, m.rect[3] = 4;
  PinSpec p;
  p.index = 0;
  p.value = "5";
  m.pins.push_back(p);
  EXPECT_EQ(w.WriteModule(m), 2u);

  const std::vector<uint8_t> expected = {
      0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'C', 'U', 'G',                  // new class CUG, schema 1 (index 1), object 2
      0x04, 'A',  'D',  'S',  'R',                                        // module type id
      0x01, 0x00,                                                         // one pin
      0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00, 'C', 'P', 'l',  'u', 'g', '2',  // new class CPlug2, schema 2 (3), object 4
      0x00, 0x00,                                                         // pin index 0
      0x01, '5',                                                          // value text
      0x00, 0x00,                                                         // no wires
      0x03, 'E',  'n',  'v',                                              // title
      0x00, 0x00,                                                         // not disabled
      0x01, 0,    0,    0,    0x02, 0,    0,   0,   0x03, 0,   0,   0,   0x04, 0, 0, 0,  // structure rectangle
  };
  EXPECT_EQ(w.Bytes(), expected);
}

TEST(ProjectStreamWriter, OldVersionsAndSecondObjectsOfAClass) {
  // Version 35: no type, no rectangle, no wire list; a second pin of the
  // same class uses the class tag 0x8000 | index.
  ProjectStreamWriter w(35);
  ModuleSpec m;
  m.title = "A";
  m.pins.resize(2);
  m.pins[1].index = 1;
  w.WriteModule(m);
  const std::vector<uint8_t> expected = {
      0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'C',  'U',  'G',  0x02, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00, 'C',
      'P',  'l',  'u',  'g',  '2',  0x00, 0x00, 0x00, 0x03, 0x80, 0x01, 0x00, 0x00, 0x01, 'A',  0x00, 0x00,
  };
  EXPECT_EQ(w.Bytes(), expected);
}

}  // namespace

namespace {

TEST(ProjectStreamWriter, SkinMatchesHandWrittenBytes) {
  ProjectStreamWriter w(95710);
  tw::kit::SkinSpec skin;
  skin.name = "s";
  tw::kit::SkinImageSpec image;
  image.fileName = "k";
  image.width = 2;
  image.height = 3;
  image.kind = 1;
  image.png = {0xAA, 0xBB};
  image.lastFrame = 4;
  image.padding[3] = 7;
  skin.images.push_back(image);
  tw::kit::SkinFontSpec style;
  style.name = "n";
  style.face = "F";
  style.size = 9;
  style.colour = 0x123456;
  style.flags = 0x80;
  skin.styles.push_back(style);
  w.Skins({skin});

  auto i32 = [](int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return std::vector<uint8_t>{static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                                static_cast<uint8_t>(u >> 24)};
  };
  std::vector<uint8_t> expected = i32(1);                                        // the skin count
  expected.insert(expected.end(), {0x01, 's'});                                  // the skin's name
  for (uint8_t b : {0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00}) expected.push_back(b);  // new class, schema 1
  for (char c : std::string("CAnimBitmap")) expected.push_back(static_cast<uint8_t>(c));
  for (int32_t v : {3, 2})
    for (uint8_t b : i32(v)) expected.push_back(b);  // height, width
  expected.insert(expected.end(), {0x01, 'k'});      // file name
  for (int32_t v : {1, 2})
    for (uint8_t b : i32(v)) expected.push_back(b);  // kind, PNG length
  expected.insert(expected.end(), {0xAA, 0xBB});
  // segments, response, range end, range start, handle rect, frame size,
  // last frame, type, paddings (left, right, top, bottom)
  for (int32_t v : {5, -1, 50, 0, 0, 0, 10, 10, 10, 10, 4, 1, 0, 0, 0, 7})
    for (uint8_t b : i32(v)) expected.push_back(b);
  expected.insert(expected.end(), {0x00, 0x00});  // end of the images
  expected.insert(expected.end(), {0x01, 0x00});  // one style
  for (uint8_t b : {0xFF, 0xFF, 0x01, 0x00, 0x0C, 0x00}) expected.push_back(b);
  for (char c : std::string("SkinFontInfo")) expected.push_back(static_cast<uint8_t>(c));
  expected.insert(expected.end(), {0x01, 'n', 0x01, 'F'});
  for (int32_t v : {9, 0x123456, -1, 0x80})
    for (uint8_t b : i32(v)) expected.push_back(b);
  EXPECT_EQ(w.Bytes(), expected);
}

}  // namespace
