// The SoundFont 2 writer's images have the layout the standard gives:
// sizes that add up, terminal records, sample data with its guard frames.
#include "tests/kit/SoundFontWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace tw::kit;

TEST(SoundFontWriter, LayoutOfASimpleFont) {
  SoundFont2 sf = simpleSoundFont({1, -2, 3}, 1, 3, 69, {Sf2Gen::value(kGenPan, -100)});
  const std::vector<uint8_t> b = sf.build();
  ASSERT_GE(b.size(), 12u);
  EXPECT_EQ(0, std::memcmp(b.data(), "RIFF", 4));
  EXPECT_EQ(getU32(b, 4), b.size() - 8);
  EXPECT_EQ(0, std::memcmp(b.data() + 8, "sfbk", 4));

  const long phdr = riffFind(b, "phdr");
  ASSERT_GT(phdr, 0);
  EXPECT_EQ(getU32(b, phdr + 4), 2u * 38);  // one preset and the terminal record
  EXPECT_EQ(0, std::memcmp(&b[phdr + 8 + 38], "EOP", 3));

  const long smpl = riffFind(b, "smpl");
  EXPECT_EQ(getU32(b, smpl + 4), 2u * (3 + 46));
  EXPECT_EQ(static_cast<int16_t>(b[smpl + 10] | b[smpl + 11] << 8), -2);

  const long shdr = riffFind(b, "shdr");
  EXPECT_EQ(getU32(b, shdr + 8 + 20), 0u);  // start
  EXPECT_EQ(getU32(b, shdr + 8 + 24), 3u);  // end
  EXPECT_EQ(getU32(b, shdr + 8 + 28), 1u);  // loop start
  EXPECT_EQ(getU32(b, shdr + 8 + 32), 3u);  // loop end
  EXPECT_EQ(b[shdr + 8 + 40], 69);          // root key

  // The instrument zone: pan, then the sample ID as its terminal generator.
  const long igen = riffFind(b, "igen");
  EXPECT_EQ(getU32(b, igen + 4), 3u * 4);
  EXPECT_EQ(b[igen + 8], kGenPan);
  EXPECT_EQ(b[igen + 12], kGenSampleId);

  const std::vector<uint8_t> sfp = sfpFromSf2(b);
  EXPECT_EQ(0, std::memcmp(sfp.data(), "sfp ", 4));
  EXPECT_EQ(getU32(sfp, 4), getU32(b, 4));
  EXPECT_EQ(getU32(sfp, 8), 1u);
  EXPECT_EQ(std::vector<uint8_t>(sfp.begin() + 12, sfp.end()), std::vector<uint8_t>(b.begin() + 12, b.end()));
}

}  // namespace
