#include "tools/plughost/DistinctBytes.h"

#include <algorithm>

namespace tw::plughost {

DistinctBytes::DistinctBytes(size_t maxRanges) : maxRanges_(std::max<size_t>(maxRanges, 2)) {
  ranges_.reserve(maxRanges_ + 1);
  gaps_.reserve(maxRanges_);
  sorted_.reserve(maxRanges_);
}

void DistinctBytes::clear() {
  ranges_.clear();
  count_ = 0;
}

uint64_t DistinctBytes::add(uint64_t begin, uint64_t end) {
  if (begin >= end) return 0;
  // Most reads continue the last range kept, or lie past it.
  if (!ranges_.empty() && begin >= ranges_.back().first) {
    auto& last = ranges_.back();
    if (begin <= last.second) {
      const uint64_t added = end > last.second ? end - last.second : 0;
      last.second = std::max(last.second, end);
      count_ += added;
      return added;
    }
  }
  // The ranges that overlap or touch [begin, end): from the first that
  // ends at or after begin to the last that starts at or before end. The
  // gaps between them lie within [begin, end).
  const auto first =
      std::lower_bound(ranges_.begin(), ranges_.end(), begin,
                       [](const std::pair<uint64_t, uint64_t>& r, uint64_t at) { return r.second < at; });
  auto last = first;
  uint64_t held = 0;
  for (; last != ranges_.end() && last->first <= end; ++last) held += last->second - last->first;
  uint64_t added;
  if (first == last) {
    ranges_.insert(first, {begin, end});
    added = end - begin;
  } else {
    const uint64_t from = std::min(begin, first->first), to = std::max(end, std::prev(last)->second);
    added = (to - from) - held;
    *first = {from, to};
    ranges_.erase(first + 1, last);
  }
  count_ += added;
  if (ranges_.size() > maxRanges_) coarsen();
  return added;
}

// Fills the smallest gaps, in one pass, until half the cap of ranges remain.
void DistinctBytes::coarsen() {
  const size_t keep = maxRanges_ / 2, fill = ranges_.size() - keep;
  gaps_.resize(ranges_.size() - 1);
  for (size_t i = 0; i + 1 < ranges_.size(); ++i) gaps_[i] = ranges_[i + 1].first - ranges_[i].second;
  sorted_ = gaps_;  // within the capacity: no allocation
  std::nth_element(sorted_.begin(), sorted_.begin() + ptrdiff_t(fill - 1), sorted_.end());
  const uint64_t widest = sorted_[fill - 1];
  // Gaps narrower than the widest filled are all filled; of those as wide,
  // as many as make up the number.
  size_t atWidest =
      fill - size_t(std::count_if(gaps_.begin(), gaps_.end(), [widest](uint64_t g) { return g < widest; }));
  size_t out = 0;
  for (size_t i = 1; i < ranges_.size(); ++i) {
    const uint64_t gap = gaps_[i - 1];
    bool filled = gap < widest;
    if (gap == widest && atWidest > 0) {
      filled = true;
      --atWidest;
    }
    if (filled)
      ranges_[out].second = ranges_[i].second;
    else
      ranges_[++out] = ranges_[i];
  }
  ranges_.resize(out + 1);
}

}  // namespace tw::plughost
