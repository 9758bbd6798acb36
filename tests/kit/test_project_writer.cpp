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
      0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'C', 'U', 'G',             // new class CUG, schema 1 (index 1), object 2
      0x04, 'A', 'D', 'S', 'R',                                      // module type id
      0x01, 0x00,                                                    // one pin
      0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00, 'C', 'P', 'l', 'u', 'g', '2',  // new class CPlug2, schema 2 (3), object 4
      0x00, 0x00,                                                    // pin index 0
      0x01, '5',                                                     // value text
      0x00, 0x00,                                                    // no wires
      0x03, 'E', 'n', 'v',                                           // title
      0x00, 0x00,                                                    // not disabled
      0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0, 0x04, 0, 0, 0,    // structure rectangle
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
      0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'C', 'U', 'G',
      0x02, 0x00,
      0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00, 'C', 'P', 'l', 'u', 'g', '2', 0x00, 0x00, 0x00,
      0x03, 0x80, 0x01, 0x00, 0x00,
      0x01, 'A',
      0x00, 0x00,
  };
  EXPECT_EQ(w.Bytes(), expected);
}

}  // namespace
