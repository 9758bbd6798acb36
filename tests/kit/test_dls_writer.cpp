// The DLS writer's images: sizes that add up, counts, locale bits, 8-bit
// data stored unsigned.
#include "tests/kit/DlsWriter.h"
#include "tests/kit/SoundFontWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace tw::kit;

// riffFind gives the position of a chunk's four-letter id, so +4 reads the chunk's size and +8 is
// the first byte of its body.
TEST(DlsWriter, LayoutOfAnInstrument) {
  Dls d;
  d.waves.push_back(DlsWave::pcm8({-128, 0, 127}));
  DlsInstrument in;
  in.drum = true;
  in.bankMsb = 3;
  in.program = 9;
  DlsRegion r;
  r.wave = 0;
  r.arts = {DlsArtList::art2({DlsConn::of(kDstPan, kSrcNone, -500)})};
  in.regions = {r};
  d.instruments.push_back(in);
  const std::vector<uint8_t> b = d.build();

  EXPECT_EQ(0, std::memcmp(b.data(), "RIFF", 4));
  EXPECT_EQ(getU32(b, 4), b.size() - 8);
  EXPECT_EQ(0, std::memcmp(b.data() + 8, "DLS ", 4));
  EXPECT_GT(riffFind(b, "vers"), 0);
  EXPECT_EQ(getU32(b, riffFind(b, "colh") + 8), 1u);
  const long insh = riffFind(b, "insh");
  EXPECT_EQ(getU32(b, insh + 8), 1u);
  // The drum flag is the top bit and bankMsb starts at bit 8: 0x80000000 | 3 << 8 gives
  // 0x80000300.
  EXPECT_EQ(getU32(b, insh + 12), 0x80000300u);
  EXPECT_EQ(getU32(b, insh + 16), 9u);
  const long data = riffFind(b, "data");
  EXPECT_EQ(getU32(b, data + 4), 3u);
  // Signed samples move up by 128 when stored: -128 becomes 0 and 127 becomes 255.
  EXPECT_EQ(b[data + 8], 0);
  EXPECT_EQ(b[data + 10], 255);
  const long art2 = riffFind(b, "art2");
  EXPECT_EQ(getU32(b, art2 + 12), 1u);               // one block
  EXPECT_EQ(getU32(b, art2 + 16 + 8), 0xFE0C0000u);  // -500 in 16.16
  EXPECT_GT(riffFind(b, "lar2"), 0);
  EXPECT_GT(riffFind(b, "rgn "), 0);
  EXPECT_EQ(getU32(b, riffFind(b, "ptbl") + 12), 1u);

  d.vers = false;
  // A negative position from riffFind means the chunk is absent.
  EXPECT_LT(riffFind(d.build(), "vers"), 0);
}

}  // namespace
