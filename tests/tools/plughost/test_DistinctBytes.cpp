// The count of distinct bytes read that an open's bound follows: a byte
// counts once however often and in whatever order it is read, and the
// ranges kept stay few whatever the reads, counting too few bytes rather
// than a byte twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tools/plughost/DistinctBytes.h"

using tw::plughost::DistinctBytes;

namespace {
struct Read {
  uint64_t begin, end, counted;  // the range, and the bytes it adds to the count
};
}  // namespace

TEST(DistinctBytes, CountsEachByteOnceInAnyOrder) {
  const struct {
    const char* name;
    std::vector<Read> reads;
    size_t ranges;
  } rows[] = {
      {"in order", {{0, 100, 100}, {100, 4196, 4096}, {4196, 4197, 1}}, 1},
      {"read again", {{0, 4096, 4096}, {0, 4096, 0}, {12, 20, 0}, {0, 4096, 0}}, 1},
      {"overlapping", {{0, 100, 100}, {50, 150, 50}, {25, 175, 25}, {0, 200, 25}}, 1},
      {"empty and reversed", {{10, 10, 0}, {20, 10, 0}, {0, 1, 1}}, 1},
      // The last 128 bytes first, as an MP3 decoder looks for a tag, then
      // the file from its start.
      {"the end first", {{9872, 10000, 128}, {0, 4096, 4096}, {4096, 10000, 5776}}, 1},
      {"backwards", {{300, 400, 100}, {200, 300, 100}, {100, 200, 100}, {0, 100, 100}}, 1},
      {"gaps", {{0, 10, 10}, {20, 30, 10}, {40, 50, 10}, {5, 45, 20}, {60, 70, 10}}, 2},
      {"a range spanning several", {{10, 20, 10}, {30, 40, 10}, {50, 60, 10}, {0, 100, 70}}, 1},
      {"touching ranges join", {{0, 10, 10}, {20, 30, 10}, {10, 20, 10}}, 1},
      {"at the end of offsets", {{UINT64_MAX - 10, UINT64_MAX, 10}, {0, 10, 10}, {UINT64_MAX - 20, UINT64_MAX, 10}}, 2},
  };
  for (const auto& row : rows) {
    DistinctBytes bytes;
    uint64_t total = 0;
    for (size_t i = 0; i < row.reads.size(); ++i) {
      const Read& r = row.reads[i];
      EXPECT_EQ(bytes.add(r.begin, r.end), r.counted) << row.name << ", read " << i;
      total += r.counted;
    }
    EXPECT_EQ(bytes.count(), total) << row.name;
    EXPECT_EQ(bytes.ranges(), row.ranges) << row.name;
    bytes.clear();
    EXPECT_EQ(bytes.count(), 0u) << row.name;
    EXPECT_EQ(bytes.add(0, 10), 10u) << row.name << ", after clear()";
  }
}

// Past the cap the smallest gaps are taken as read: the count stays what
// was read, their bytes never count, and reads past them still do.
TEST(DistinctBytes, PastItsCapItFillsTheSmallestGapsWithoutCountingThem) {
  DistinctBytes bytes(4);
  for (uint64_t at : {0, 10, 20, 100, 200}) EXPECT_EQ(bytes.add(at, at + 1), 1u) << at;
  // Gaps of 9, 9, 79 and 99 bytes: the three smallest are filled.
  EXPECT_EQ(bytes.ranges(), 2u);  // [0, 101) and [200, 201)
  EXPECT_EQ(bytes.count(), 5u);
  EXPECT_EQ(bytes.add(0, 101), 0u);
  EXPECT_EQ(bytes.add(150, 160), 10u);  // in the widest gap, kept
  EXPECT_EQ(bytes.add(300, 310), 10u);
  EXPECT_EQ(bytes.count(), 25u);
}

// Many small reads scattered at random, far beyond the cap, some again: the
// ranges stay within the cap, the count never passes the bytes read, no
// re-read counts, and once the reads stop leaving gaps (a file read whole)
// the count is right again for every byte past those before.
TEST(DistinctBytes, ManyScatteredReadsStayWithinTheCapAndNeverCountTwice) {
  DistinctBytes bytes;
  std::mt19937_64 random(85);
  std::set<uint64_t> read;  // the bytes read, to check against
  std::vector<std::pair<uint64_t, uint64_t>> reads;
  for (int i = 0; i < 20000; ++i) {
    uint64_t at, length;
    if (i % 5 == 4 && !reads.empty()) {
      std::tie(at, length) = reads[random() % reads.size()];
      ASSERT_EQ(bytes.add(at, at + length), 0u) << "a re-read counted, read " << i;
      continue;
    }
    at = random() % 1000000;
    length = 1 + random() % 16;
    reads.emplace_back(at, length);
    const uint64_t before = read.size();
    for (uint64_t b = at; b < at + length; ++b) read.insert(b);
    const uint64_t counted = bytes.add(at, at + length);
    ASSERT_LE(counted, read.size() - before) << "read " << i;
    ASSERT_LE(bytes.ranges(), DistinctBytes::kMaxRanges);
  }
  EXPECT_LE(bytes.count(), read.size());
  EXPECT_GT(bytes.count(), 0u);
  const uint64_t before = bytes.count();
  constexpr uint64_t kPast = 1 << 20, kWhole = 1 << 22;
  for (uint64_t at = kPast; at < kPast + kWhole; at += 4096) bytes.add(at, at + 4096);
  EXPECT_EQ(bytes.count() - before, kWhole);
  EXPECT_LE(bytes.ranges(), DistinctBytes::kMaxRanges);
}
