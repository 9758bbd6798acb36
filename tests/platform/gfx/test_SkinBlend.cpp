#include <gtest/gtest.h>

#include "platform/gfx/SkinBlend.h"

TEST(GammaTables, Goldens) {
  InitGammaTables();
  const GammaTables& t = GetGammaTables();
  EXPECT_EQ(t.G[0], 0);
  EXPECT_EQ(t.G[1], 0);
  EXPECT_EQ(t.G[2], 0);
  EXPECT_EQ(t.G[3], 1);
  EXPECT_EQ(t.G[128], 3597);
  EXPECT_EQ(t.G[255], 16384);
  EXPECT_EQ(t.M[0], 0);
  for (int j = 1; j < 256; ++j) {
    EXPECT_EQ(t.M[j], (t.G[j - 1] + t.G[j]) / 2) << j;
    EXPECT_LE(t.G[j - 1], t.G[j]) << j;
  }
}

TEST(GammaTables, InverseRoundTripsAndFindsNearest) {
  const GammaTables& t = GetGammaTables();
  EXPECT_EQ(InverseGamma(0), 0);
  for (int i = 3; i < 256; ++i) EXPECT_EQ(InverseGamma(t.G[i]), i) << i;
  // Any value maps to the entry whose linear light is nearest.
  for (int v = 0; v <= 16384; v += 7) {
    const int i = InverseGamma(v);
    for (int other = 0; other < 256; ++other)
      ASSERT_LE(std::abs(t.G[i] - v), std::abs(t.G[other] - v) + 1) << "v=" << v << " i=" << i << " other=" << other;
  }
  EXPECT_EQ(InverseGamma(100000), 255);
}

TEST(SkinBlend, RedOverBlueAtHalfTransparency) {
  const std::uint32_t red = 0x80FF0000u;  // transparency 128
  const std::uint32_t blue = 0x000000FFu;
  EXPECT_EQ(platform::BlendPlain(red, blue), 0x007F007Fu);  // red 127, blue 127
  EXPECT_EQ(platform::BlendGamma(red, blue), 0x00BA00BAu);  // red 186, blue 186
}

TEST(SkinBlend, OpaqueAndTransparentEnds) {
  struct Case {
    std::uint32_t src, dst, plain;
  } cases[] = {
      {0x00123456u, 0x00ABCDEFu, 0x00123456u},  // opaque: the source, transparency cleared
      {0xFF123456u, 0x00ABCDEFu, 0x00ABCDEFu},  // fully transparent: the destination stays
      {0x01000000u, 0x00FFFFFFu, 0x00000000u},  // 255 * 1 / 256 floors to 0
      {0xFE000000u, 0x00FFFFFFu, 0x00FDFDFDu},  // 255 * 254 / 256 = 253.0
      {0x40FFFFFFu, 0x00000000u, 0x00BFBFBFu},  // negative difference floors: 255 + floor(-255 * 64 / 256) = 191
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::BlendPlain(c.src, c.dst), c.plain) << std::hex << c.src;
    if ((c.src >> 24) == 0 || (c.src >> 24) == 0xFF) {
      EXPECT_EQ(platform::BlendGamma(c.src, c.dst), c.plain);
    }
  }
}

TEST(SkinBlend, TintThroughCoverage) {
  const std::uint32_t white = 0x00FFFFFFu, black = 0;
  EXPECT_EQ(platform::BlendTinted(white, 255, black), white);
  EXPECT_EQ(platform::BlendTinted(white, 0, 0x00123456u), 0x00123456u);
  // Half coverage mixes in linear light: half of 16384 is 8192, whose
  // 8-bit value is 186 (the same as the gamma blend above).
  const std::uint32_t half = platform::BlendTinted(white, 128, black);
  const int weight = (127 * 16384 + 127) / 255;
  const int expected = InverseGamma(16384 + ((0 - 16384) * weight) / 16384);
  EXPECT_EQ(half, static_cast<std::uint32_t>(expected * 0x010101));
  EXPECT_GT(expected, 180);
}
