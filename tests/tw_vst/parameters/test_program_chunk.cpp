/*
 * Checks how a program chunk is written to bytes and read back into a chunk owner. Most tests fill
 * an owner, take bytes either from the writer or from a small builder that lays fields down by
 * hand, and read them into a second owner whose fields are then compared. The bytes are
 * positional: counts, ids and the patch count come first and decide how everything after them is
 * read. Good chunks must touch only the patches they cover, damaged ones must throw and leave no
 * trace, and unmatched parameters must be reported in the owner's message list.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/CMemFile.h"
#include "tests/tw_vst/ChunkOwnerFixture.h"

namespace {

using tw::test::ChunkOwner;
using tw::test::FillExample;
using tw::test::FillFresh;

// Copies four bytes in the machine's own byte order; memcpy keeps an odd offset legal. There is no
// bounds check, so the caller must know that off + 4 fits.
int32_t IntAt(const std::vector<uint8_t>& b, size_t off) {
  int32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

// Builds chunk bytes field by field (older tags are written by hand).
class ChunkBuilder {
public:
  // The archive writes through a pointer to file_, so file_ has to be declared before ar_: it is
  // then built first and destroyed last.
  ChunkBuilder() : ar_(&file_, CArchive::store) {}
  ChunkBuilder& Int(int32_t v) {
    ar_ << v;
    return *this;
  }
  ChunkBuilder& Text(const char* t) {
    ar_ << CString(t);
    return *this;
  }
  // Closing the archive flushes its buffer into file_, without which the copy could miss bytes.
  // Nothing may be appended afterwards, so this is the last call on a builder.
  std::vector<uint8_t> Bytes() {
    ar_.Close();
    return std::vector<uint8_t>(file_.GetData(), file_.GetData() + file_.GetLength());
  }

private:
  CMemFile file_;
  CArchive ar_;
};

// Hands over the exact vector size, so a shortened vector really looks like a chunk that ends
// early.
tw::ChunkReadResult Read(ChunkOwner& o, const std::vector<uint8_t>& b, bool currentOnly) {
  return tw::ReadProgramChunkBytes(o, b.data(), b.size(), currentOnly);
}

TEST(ProgramChunk, BankChunkLayout) {
  ChunkOwner o;
  FillExample(o, 1);
  const std::vector<uint8_t> b = tw::WriteProgramChunkBytes(o, false);
  // tag, N, M, 2 ids, 3 ids (ascending), P
  const int32_t header[] = {852171, 2, 3, 11, 12, 3, 7, 9, 128};
  for (size_t i = 0; i < std::size(header); ++i) EXPECT_EQ(IntAt(b, i * 4), header[i]) << "field " << i;
  ASSERT_EQ(b[36], 4);  // first name "P1-0": one length byte, then the characters
  EXPECT_EQ(std::string(b.begin() + 37, b.begin() + 41), "P1-0");

  // The nine header integers take 9 x 4 = 36 bytes, which is why the first name's length byte sits
  // at offset 36.
  size_t size = 36;
  for (int k = 0; k < 128; ++k) size += 1 + o.names[k].size();
  for (int k = 0; k < 128; ++k) size += 1 + o.params[0].perPatch[k].size();
  // The second parameter holds one value for all patches, yet it is written once per patch, so its
  // text counts 128 times.
  size += 128 * (1 + o.params[1].current.size());
  // Each patch parameter record starts with a 4-byte count. Id 3 follows with 128 four-byte
  // floats, id 7 with two bytes per patch, and the last 4 is the count of id 9, whose texts are
  // added below.
  size += 4 + 128 * 4 + 4 + 128 * 2 + 4;
  for (int k = 0; k < 128; ++k) size += 1 + o.patchParams.at(9).values[k].text.str().size();
  EXPECT_EQ(b.size(), size);
}

TEST(ProgramChunk, SaveRestoreIntoAFreshInstanceAndSaveAgainGivesTheSameBytes) {
  for (bool currentOnly : {false, true}) {
    ChunkOwner a;
    FillExample(a, 2);
    a.current = 5;
    const std::vector<uint8_t> first = tw::WriteProgramChunkBytes(a, currentOnly);
    ChunkOwner b;
    FillFresh(b);
    // Both owners stand on patch 5, so in the one-patch pass entry 5 is written and read back into
    // entry 5.
    b.current = 5;
    ASSERT_EQ(Read(b, first, currentOnly), tw::ChunkReadResult::Applied);
    EXPECT_TRUE(b.messages.empty());
    EXPECT_EQ(tw::WriteProgramChunkBytes(b, currentOnly), first) << "current only " << currentOnly;
  }
}

TEST(ProgramChunk, CurrentPatchOnlyWritesOnePatchAndChangesOnlyThatOne) {
  ChunkOwner a;
  FillExample(a, 3);
  a.current = 9;
  const std::vector<uint8_t> b = tw::WriteProgramChunkBytes(a, true);
  EXPECT_EQ(IntAt(b, 32), 1) << "P";

  ChunkOwner o;
  FillExample(o, 4);
  o.current = 9;
  // Filled with the same argument as o, this copy stands for o's state before the read and gives
  // the expected value of the 127 other patches.
  ChunkOwner before;
  FillExample(before, 4);
  ASSERT_EQ(Read(o, b, true), tw::ChunkReadResult::Applied);
  for (int k = 0; k < 128; ++k) {
    const ChunkOwner& want = k == 9 ? a : before;
    EXPECT_EQ(o.names[k], want.names[k]) << k;
    EXPECT_EQ(o.params[0].perPatch[k], want.params[0].perPatch[k]) << k;
    EXPECT_EQ(o.patchParams.at(3).values[k].f, want.patchParams.at(3).values[k].f) << k;
    EXPECT_EQ(o.patchParams.at(9).values[k].text.str(), want.patchParams.at(9).values[k].text.str()) << k;
  }
  // The patch that was replaced is the current one, so its new value has to be selected, and just
  // once per read.
  EXPECT_EQ(o.patchParams.at(3).selects, 1);
}

TEST(ProgramChunk, BankChunkReadForTheCurrentPatchOnlyTakesThatPatchsEntries) {
  // The host asks for the current program only but hands over a bank: every
  // field is still read in its place, and only patch 9's entries apply.
  ChunkOwner bank;
  FillExample(bank, 5);
  const std::vector<uint8_t> b = tw::WriteProgramChunkBytes(bank, false);
  ChunkOwner o;
  FillExample(o, 6);
  o.current = 9;
  ChunkOwner before;
  FillExample(before, 6);
  ASSERT_EQ(Read(o, b, true), tw::ChunkReadResult::Applied);
  EXPECT_TRUE(o.messages.empty());
  for (int k = 0; k < 128; ++k) {
    // Entries 0 to 8 and 10 to 127 must be consumed but dropped; skipping the wrong number of
    // bytes would shift patch 9's values and fail here.
    const ChunkOwner& want = k == 9 ? bank : before;
    EXPECT_EQ(o.names[k], want.names[k]) << k;
    EXPECT_EQ(o.params[0].perPatch[k], want.params[0].perPatch[k]) << k;
    EXPECT_EQ(o.patchParams.at(7).values[k].list, want.patchParams.at(7).values[k].list) << k;
    EXPECT_EQ(o.patchParams.at(9).values[k].text.str(), want.patchParams.at(9).values[k].text.str()) << k;
  }
}

TEST(ProgramChunk, DamagedChunksLeaveEverythingAsItWas) {
  ChunkOwner src;
  FillExample(src, 7);
  const std::vector<uint8_t> good = tw::WriteProgramChunkBytes(src, false);

  std::vector<std::vector<uint8_t>> damaged;
  // The cuts fall inside the tag (3), between N and M (8), inside P (35), right after the header
  // (36), and in the data. The last one lacks a single byte, so nearly everything has parsed
  // before the error shows.
  for (size_t cut : {size_t(0), size_t(3), size_t(8), size_t(35), size_t(36), size_t(500), good.size() / 2,
                     good.size() - 300, good.size() - 1})
    damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
  // Counts far beyond the bytes: N, M, P and a record count.
  for (size_t off : {size_t(4), size_t(8), size_t(32)}) {
    std::vector<uint8_t> b = good;
    // Multiplied by an element size of 4, this count wraps to -64 in 32 bits, so a length check
    // done in that width would let it through.
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(b.data() + off, &huge, 4);
    damaged.push_back(b);
  }
  {
    std::vector<uint8_t> b = good;
    const int32_t negative = -1;
    std::memcpy(b.data() + 32, &negative, 4);
    damaged.push_back(b);
  }

  for (size_t i = 0; i < damaged.size(); ++i) {
    ChunkOwner o;
    FillExample(o, 8);
    const std::string before = o.Snapshot();
    // The snapshot comparison after the throw means that nothing may be applied until the whole
    // chunk has been parsed, even when only the final byte is absent.
    EXPECT_THROW(Read(o, damaged[i], false), CArchiveException) << "case " << i;
    EXPECT_EQ(o.Snapshot(), before) << "case " << i;
    EXPECT_TRUE(o.messages.empty());
  }
}

TEST(ProgramChunk, UnknownTagChangesNothing) {
  ChunkOwner o;
  FillExample(o, 1);
  const std::string before = o.Snapshot();
  // A tag one above the current 852171 is refused through the return value, not an exception,
  // unlike a damaged chunk.
  EXPECT_EQ(Read(o, ChunkBuilder().Int(852172).Int(0).Int(0).Bytes(), false), tw::ChunkReadResult::UnknownTag);
  EXPECT_EQ(o.Snapshot(), before);
}

// Each case holds one patch, laid out as tag, N, N keys, P, the patch name and then N values in
// key order. These tags have no M field. With keys 12, 11 the values "sk", "0.5" therefore go to
// Skin and Volume.
TEST(ProgramChunk, OlderTagsMatchByIdNameOrPosition) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Expected values after the read; an empty text means the parameter keeps what the fresh owner
    // had.
    std::string volume0, skin;
    // True when a key finds no parameter. Its value must still be read past: "0.7" for "Vol" is
    // dropped, and "s3" after it still reaches Skin.
    bool missing;
  };
  const Case cases[] = {
      // ids in another order than the list: found by search
      {"852170 reordered",
       ChunkBuilder().Int(852170).Int(2).Int(12).Int(11).Int(1).Text("n").Text("sk").Text("0.5").Bytes(), "0.5", "sk",
       false},
      {"852218 by name",
       ChunkBuilder().Int(852218).Int(2).Text("Volume").Text("Skin").Int(1).Text("n").Text("0.7").Text("s2").Bytes(),
       "0.7", "s2", false},
      {"852218 renamed",
       ChunkBuilder().Int(852218).Int(2).Text("Vol").Text("Skin").Int(1).Text("n").Text("0.7").Text("s3").Bytes(), "",
       "s3", true},
      // three values for a list of two: the third goes to the first again
      {"852154 wraps",
       ChunkBuilder().Int(852154).Int(3).Int(0).Int(0).Int(0).Int(1).Text("n").Text("1").Text("s4").Text("2").Bytes(),
       "2", "s4", false},
      {"852170 unknown id", ChunkBuilder().Int(852170).Int(1).Int(99).Int(1).Text("n").Text("x").Bytes(), "", "", true},
  };
  for (const Case& c : cases) {
    ChunkOwner o;
    FillFresh(o);
    ASSERT_EQ(Read(o, c.bytes, false), tw::ChunkReadResult::Applied) << c.what;
    EXPECT_EQ(o.names[0], "n") << c.what;
    // P is 1 in each case, so the second patch must keep its fresh name.
    EXPECT_EQ(o.names[1], "Patch 1") << c.what;
    EXPECT_EQ(o.params[0].perPatch[0], c.volume0) << c.what;
    EXPECT_EQ(o.params[1].current, c.skin) << c.what;
    // One message is expected for the whole read.
    EXPECT_EQ(o.messages.size(), c.missing ? 1u : 0u) << c.what;
    if (c.missing) {
      EXPECT_EQ(o.messages[0], "Some parameters could not be loaded");
    }
  }
}

TEST(ProgramChunk, ShortBankSetsOnlyItsPatches) {
  ChunkBuilder cb;
  // No parameters, one patch parameter with id 3, and 100 patches, which covers indexes 0 to 99.
  cb.Int(852171).Int(0).Int(1).Int(3).Int(100);
  for (int k = 0; k < 100; ++k) cb.Text("x");
  cb.Int(100);
  // The float is written as its raw bit pattern, since the builder only has integers and texts.
  for (int k = 0; k < 100; ++k) cb.Int(0x3F800000);  // 1.0f
  ChunkOwner o;
  FillFresh(o);
  // Patch 120 lies beyond the 100 patches supplied, so the read must not trigger a selection.
  o.current = 120;
  ASSERT_EQ(Read(o, cb.Bytes(), false), tw::ChunkReadResult::Applied);
  EXPECT_EQ(o.names[99], "x");
  EXPECT_EQ(o.names[100], "Patch 100");
  EXPECT_EQ(o.patchParams.at(3).values[99].f, 1.0f);
  EXPECT_EQ(o.patchParams.at(3).values[100].f, 0.0f);
  EXPECT_EQ(o.patchParams.at(3).selects, 0) << "the current patch was not covered";
}

// A record's layout depends on its parameter's type, so one with an unknown id cannot be stepped
// over. The read ends there with one message but still counts as applied, and the record of id 3
// before it keeps its effect.
TEST(ProgramChunk, RecordOfAnUnknownPatchParameterStopsReadingThere) {
  ChunkBuilder cb;
  cb.Int(852171).Int(0).Int(2).Int(3).Int(5).Int(1).Text("n");
  cb.Int(1).Int(0x40000000);  // id 3: 2.0f
  cb.Int(1).Int(0);           // id 5: unknown to this project
  ChunkOwner o;
  FillFresh(o);
  ASSERT_EQ(Read(o, cb.Bytes(), false), tw::ChunkReadResult::Applied);
  EXPECT_EQ(o.patchParams.at(3).values[0].f, 2.0f);
  EXPECT_EQ(o.patchParams.at(3).selects, 1);
  ASSERT_EQ(o.messages.size(), 1u);
}

}  // namespace
