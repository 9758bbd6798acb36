/*
 * Checks the binary resource table in memory, with no library file involved. HandWritten is the
 * fixed reference: the parser must read it, the writer must produce it, and the hostile cases
 * spoil it one field at a time. A change of the layout therefore has to change those bytes and the
 * field offsets together.
 */
#include "platform/win/ResourceTable.h"

#include <gtest/gtest.h>

#include <cstring>

using platform::ResourceTable;
using platform::ResourceTableWriter;
using platform::ResourceType;

namespace {

std::span<const uint8_t> Bytes(const char* s) { return {reinterpret_cast<const uint8_t*>(s), std::strlen(s)}; }
// Takes the length from the span, because resource data has no terminator.
std::string Text(std::span<const uint8_t> d) { return std::string(reinterpret_cast<const char*>(d.data()), d.size()); }

// A table with one named type ("TW1", id 165, data "xyz") written by hand.
std::vector<uint8_t> HandWritten() {
  // The offsets add up: a 16-byte header and one 24-byte entry put the type name at 40, its three
  // bytes end at 43, the data starts at the next multiple of 8, which is 48, and 48 + 3 gives the
  // table size of 51.
  return {
      'T', 'W', 'R', 'S', 1,   0, 24, 0,  // magic, version 1, entry size 24
      1,   0,   0,   0,   51,  0, 0,  0,  // 1 entry, table size 51
      0,   0,   0,   0,   40,  0, 0,  0,  // type number 0, type name at 40
      3,   0,   0,   0,   165, 0, 0,  0,  // name length 3, reserved, id 165
      48,  0,   0,   0,   3,   0, 0,  0,  // data at 48 (8-aligned), 3 bytes
      'T', 'W', '1', 0,   0,   0, 0,  0,  // type name, padding
      'x', 'y', 'z',                      // data
  };
}

}  // namespace

TEST(ResourceTable, ReadsHandWrittenTableAndMatchesTypeNamesWithoutCase) {
  ResourceTable t;
  std::string error;
  ASSERT_TRUE(t.Parse(HandWritten(), error)) << error;
  const auto* e = t.Find(ResourceType::Named("tw1"), 165);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Text(e->data), "xyz");
  // The right type with a wrong id, then the right id with a wrong type: both parts of the key
  // must match.
  EXPECT_EQ(t.Find(ResourceType::Named("TW1"), 166), nullptr);
  EXPECT_EQ(t.Find(ResourceType::Number(6), 165), nullptr);
}

TEST(ResourceTable, WriterProducesTheDocumentedLayout) {
  ResourceTableWriter w;
  ASSERT_TRUE(w.Add(ResourceType::Named("TW1"), 165, Bytes("xyz")));
  // Compared byte for byte, so the padding and the reserved field must be written as zeros.
  EXPECT_EQ(w.Encode(), HandWritten());
}

TEST(ResourceTable, RoundTripsNumberedAndNamedTypesAndStrings) {
  ResourceTableWriter w;
  ASSERT_TRUE(w.Add(ResourceType::Named("TW1"), 165, Bytes("project")));
  ASSERT_TRUE(w.Add(ResourceType::Number(platform::kResourceTypeBitmap), 139, Bytes("BM..")));
  ASSERT_TRUE(w.AddString(494, "VST Input"));
  ASSERT_TRUE(w.AddString(495, ""));
  // A refused entry must not disturb the writer; the parsed table below has just the four accepted
  // ones.
  EXPECT_FALSE(w.AddString(494, "again")) << "same type and id twice";
  EXPECT_FALSE(w.Add(ResourceType::Named(""), 1, Bytes("x"))) << "neither number nor name";

  ResourceTable t;
  std::string error;
  ASSERT_TRUE(t.Parse(w.Encode(), error)) << error;
  ASSERT_EQ(t.Entries().size(), 4u);
  EXPECT_EQ(Text(t.Find(ResourceType::Named("tw1"), 165)->data), "project");
  // The plain numbers 2 and 6 pin the stored values of the bitmap type and of the type AddString
  // uses.
  EXPECT_EQ(Text(t.Find(ResourceType::Number(2), 139)->data), "BM..");
  EXPECT_EQ(Text(t.Find(ResourceType::Number(6), 494)->data), "VST Input");
  // An empty string is a real entry, found with a size of zero, and not the same as a missing one.
  EXPECT_EQ(t.Find(ResourceType::Number(6), 495)->data.size(), 0u);

  // Moving the table keeps its entries valid.
  ResourceTable moved = std::move(t);
  EXPECT_EQ(Text(moved.Find(ResourceType::Number(6), 494)->data), "VST Input");
}

TEST(ResourceTable, RefusesEveryCutOfAGoodTableAndKeepsItsOldContents) {
  ResourceTableWriter w;
  w.Add(ResourceType::Named("TW1"), 165, Bytes("project"));
  w.AddString(1, "one");
  const std::vector<uint8_t> good = w.Encode();

  ResourceTable t;
  std::string error;
  ASSERT_TRUE(t.Parse(good, error));
  // Runs from no bytes at all to one byte short. The same table object takes all the refused
  // input, so the count below shows that none of it replaced the good contents.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(t.Parse(part, error)) << "cut at " << cut;
  }
  EXPECT_EQ(t.Entries().size(), 2u) << "a refused table leaves the old one";
}

TEST(ResourceTable, RefusesHostileFields) {
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> value;
  };
  // Field offsets refer to HandWritten(); each case spoils one field.
  const Case cases[] = {
      {"wrong magic", 0, {'X'}},
      {"unknown version", 4, {2, 0}},
      {"wrong entry size", 6, {23, 0}},
      {"entry count past the table", 8, {2, 0, 0, 0}},
      {"huge entry count", 8, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"table size past the bytes", 12, {52, 0, 0, 0}},
      {"table size below the header", 12, {15, 0, 0, 0}},
      {"type name past the table", 20, {49, 0, 0, 0}},
      {"type name offset wraps", 20, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"named type without a name", 24, {0, 0}},
      {"number and name at once", 16, {6, 0, 0, 0}},
      {"data past the table", 36, {4, 0, 0, 0}},
      {"data offset wraps", 32, {0xFE, 0xFF, 0xFF, 0xFF}},
  };
  // The values sit just past a limit: a three-byte name at 49, or four bytes of data at 48, ends
  // at 52 in a table of 51. The wrapping cases catch sums done in 32 bits, where 0xFFFFFFFE + 3
  // becomes 1 and would look valid.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = HandWritten();
    std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
    ResourceTable t;
    std::string error;
    EXPECT_FALSE(t.Parse(bytes, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}
