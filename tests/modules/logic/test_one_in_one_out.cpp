// One-in one-out modules: each formula on a static input, and an unwired
// input reading 0.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "tests/modules/logic/LogicFixture.h"

namespace {

using tw::test::logic::Bench;

// Feeds one static level to each single-input module through Settle and compares the last recorded
// sample of plug 1 with the expected value, then repeats this with nothing wired.
struct Case {
  const char* id;
  float in;
  float out;
};

TEST(OneInOneOut, EachFormulaOnAStaticInput) {
  // Building the denormals from their bits avoids arithmetic that might flush them to zero.
  // 0x00400000 sets only bit 22, while the mask covers bits 0 to 19.
  const float kSmallestDenormal = std::bit_cast<float>(uint32_t{1});
  const float kHighDenormal = std::bit_cast<float>(uint32_t{0x00400000});
  const Case kCases[] = {
      {"Inverter", 0.3f, -0.3f},
      {"Rectifier", -0.4f, 0.4f},
      {"Ceil", 0.1000000015f, 0.1f},  // 1 V as a float stays 1 V
      {"Ceil", 0.25f, 0.3f},
      {"Ceil", 0.3f, 0.3f},
      {"Floor", 0.0999999f, 0.0f},
      {"Floor", -0.25f, -0.3f},
      {"Floor", 0.25f, 0.2f},
      {"Floor", 0.3f, 0.3f},
      {"Denormal Detector", 0.0f, 0.0f},
      {"Denormal Detector", -0.0f, 0.0f},
      {"Denormal Detector", kSmallestDenormal, 5.0f},
      {"Denormal Detector", kHighDenormal, 0.0f},  // outside the 0x000fffff mask
      {"Denormal Detector", 1.0f, 0.0f},
  };
  for (const Case& c : kCases) {
    Bench b;
    EXPECT_FLOAT_EQ(b.Settle(c.id, {{0, c.in}}, 1), c.out) << c.id << " of " << c.in;
  }
}

TEST(OneInOneOut, AnUnwiredInputReadsZero) {
  for (const char* id : {"Inverter", "Rectifier", "Ceil", "Floor", "Denormal Detector"}) {
    Bench b;
    // An unknown id makes Settle return -999, which fails here too.
    EXPECT_EQ(b.Settle(id, {}, 1), 0.0f) << id;
  }
}

}  // namespace
