/*
 * Checks how enum lists written as text are walked, counted and searched, both as comma-separated
 * entries and as a "range low,high" form. Walk() drives First, IsDone and Next and collects what
 * each stop shows; a table compares that with the expected entries and, separately, with
 * GetCount(). Further tests jump by value and by index, also in a range spanning all of int32_t,
 * and look at the fallback of EnumListValueOrFirst.
 */
#include "base/it_enum_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
  int32_t value;
  std::string name;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << e.name << "=" << e.value; }

std::vector<Entry> Walk(const char* text) {
  std::vector<Entry> out;
  it_enum_list it(text);
  int32_t index = 0;
  for (it.First(); !it.IsDone(); it.Next()) {
    // Indexes have to count up from 0 without gaps, whatever the values do. After the loop
    // CurrentItem() is still read once, and its index must be -1.
    EXPECT_EQ(it.CurrentItem()->index, index++);
    out.push_back({it.CurrentItem()->value, it.CurrentItem()->text.str()});
  }
  EXPECT_EQ(it.CurrentItem()->index, -1);
  return out;
}

}  // namespace

TEST(it_enum_list, YieldsEntriesOfListsAndRanges) {
  struct Case {
    const char* text;
    std::vector<Entry> entries;
    int32_t count;
  };
  // An entry without "=" takes the previous value plus one, so "Exponential=1,Linear" gives Linear
  // 2. The count is not always the number of entries walked: the empty text counts 1 and "range
  // 5,3" counts 3, though both yield nothing.
  const Case cases[] = {
      {"", {}, 1},
      {"A,B,C", {{0, "A"}, {1, "B"}, {2, "C"}}, 3},
      {"Exponential=1,Linear,Decibel,Decibel (old)=0",
       {{1, "Exponential"}, {2, "Linear"}, {3, "Decibel"}, {0, "Decibel (old)"}},
       4},
      {"None=-1,Saw,Square", {{-1, "None"}, {0, "Saw"}, {1, "Square"}}, 3},
      {"Combo Box=0, LED Stack ,Selector", {{0, "Combo Box"}, {1, " LED Stack"}, {2, "Selector"}}, 3},
      {"A,,B", {{0, "A"}, {1, ""}, {2, "B"}}, 3},
      {"A,B,", {{0, "A"}, {1, "B"}}, 3},
      {"=5,X", {{0, "=5"}, {1, "X"}}, 2},  // "=" at position 0 sets no value
      {"All=-1,1,2,3", {{-1, "All"}, {0, "1"}, {1, "2"}, {2, "3"}}, 4},
      {"range 1,4", {{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}}, 4},
      {"range  -2, -1", {{-2, "-2"}, {-1, "-1"}}, 2},
      {"range 7", {{7, "7"}}, 1},
      {"range 5,3", {}, 3},
      {"Range 1,2", {{0, "Range 1"}, {1, "2"}}, 2},  // "range" is matched byte for byte
      {"Max=2147483647,Wrap", {{2147483647, "Max"}, {-2147483647 - 1, "Wrap"}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Walk(c.text), c.entries);
    EXPECT_EQ(it_enum_list(c.text).GetCount(), c.count);
  }
  std::vector<Entry> sixteen;
  for (int i = 1; i <= 16; ++i) sixteen.push_back({i, std::to_string(i)});
  EXPECT_EQ(Walk("range 1,16"), sixteen);
}

TEST(it_enum_list, FindsValuesAndIndexesEvenInHugeRanges) {
  it_enum_list list("Off=0,On=5,Auto");
  // Auto has no value of its own and follows On=5, hence 6.
  ASSERT_TRUE(list.FindValue(6));
  EXPECT_EQ(list.CurrentItem()->text, "Auto");
  EXPECT_EQ(list.CurrentItem()->index, 2);
  EXPECT_FALSE(list.FindValue(3));
  EXPECT_TRUE(list.IsDone());
  ASSERT_TRUE(list.MoveToIndex(1));
  EXPECT_EQ(list.CurrentItem()->value, 5);
  EXPECT_FALSE(list.MoveToIndex(3));

  it_enum_list huge("range -2147483648,2147483647");
  // The range holds 4294967296 values, more than int32_t can count, so count and index stop at
  // 2147483647.
  EXPECT_EQ(huge.GetCount(), 2147483647) << "saturated";
  ASSERT_TRUE(huge.FindValue(2147483647));
  EXPECT_EQ(huge.CurrentItem()->text, "2147483647");
  EXPECT_EQ(huge.CurrentItem()->index, 2147483647) << "saturated";
  huge.Next();
  EXPECT_TRUE(huge.IsDone()) << "no overflow past the upper bound";
  ASSERT_TRUE(huge.MoveToIndex(5));
  // Index 5 counts from the lower bound: -2147483648 + 5.
  EXPECT_EQ(huge.CurrentItem()->value, -2147483643);
  EXPECT_FALSE(huge.MoveToIndex(-1));
  EXPECT_FALSE(it_enum_list("range 1,3").FindValue(0));
}

TEST(it_enum_list, ValueOrFirst) {
  const char* all = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
  // The entry named "1" has the value 0, as it follows All=-1, so the last name "16" has the value
  // 15. That is why 15 is found, while 16 is not and gives the first value, -1.
  EXPECT_EQ(EnumListValueOrFirst(all, 15), 15);
  EXPECT_EQ(EnumListValueOrFirst(all, 16), -1);
  EXPECT_EQ(EnumListValueOrFirst("range 1,200", 0), 1);
  EXPECT_EQ(EnumListValueOrFirst("", 7), 0);
}
