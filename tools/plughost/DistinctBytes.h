// The distinct bytes a run of reads has returned: a byte read twice counts
// once, and reads may come in any order (a decoder that reads a file's
// last bytes before its first). What an open of a sound file may cost
// follows this count (ReadWatchdog.h), so it must never count a byte twice,
// whatever the reads; it may count fewer than were read.
//
// The reads covered are kept as disjoint ranges, sorted, so a read that
// continues the last costs a comparison and any other a binary search.
// Memory stays bounded whatever the order of the reads: once more than
// kMaxRanges ranges would be kept, the smallest gaps between them are
// taken as covered until half as many remain. The bytes of a gap so filled
// were not counted and never will be (a later read of them finds them
// covered), so the count may fall short of the bytes read but never
// exceeds them: a re-read never counts. Filling the smallest gaps loses
// the least, and reads that leave thousands of gaps to come back to later
// are not how a file is opened.
//
// All memory is taken when it is made: add() allocates nothing, so a
// reader can tell it of its reads from inside a C library's callback,
// where an exception must not pass, even with the address space full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tw::plughost {

class DistinctBytes {
public:
  static constexpr size_t kMaxRanges = 1024;

  // `maxRanges` (at least 2): for tests; kMaxRanges otherwise.
  explicit DistinctBytes(size_t maxRanges = kMaxRanges);

  // The bytes [begin, end) have been read: returns how many of them count
  // now that did not before (none for an empty or reversed range).
  uint64_t add(uint64_t begin, uint64_t end);
  // The bytes counted since the start or the last clear().
  uint64_t count() const { return count_; }
  // The ranges kept (at most the cap given).
  size_t ranges() const { return ranges_.size(); }
  void clear();

private:
  void coarsen();

  size_t maxRanges_;
  std::vector<std::pair<uint64_t, uint64_t>> ranges_;  // [begin, end), sorted, apart from each other
  std::vector<uint64_t> gaps_, sorted_;                // coarsen()'s, kept to allocate nothing
  uint64_t count_ = 0;
};

}  // namespace tw::plughost
