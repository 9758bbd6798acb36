// What the differential cut targets (fuzz_block_cuts, fuzz_full_polyphony)
// share: samples chosen near earlier ones, the further cuts the rest of an
// input asks for, the comparison of two renders bit for bit and the report
// of a song that failed. Only the fuzz targets use it.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/tw_vst/blocks/BlockRender.h"

namespace tw::fuzz {

// A sample, often within the first `early` samples or near an earlier one
// (sometimes the very same: events of one sample from several sources).
inline int64_t Sample(FuzzedDataProvider& in, int frames, int64_t near, int early) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 4: return std::clamp<int64_t>(near, 0, frames - 1);
    case 0: return in.ConsumeIntegralInRange<int64_t>(0, std::min(frames - 1, early));
    case 1: return std::clamp<int64_t>(near + in.ConsumeIntegralInRange(-200, 600), 0, frames - 1);
    default: return in.ConsumeIntegralInRange<int64_t>(0, frames - 1);
  }
}

// The cut render cuts wherever the rest of the input says (single cuts
// and stretches of calls of one sample), besides the reference's cuts;
// both lists end sorted and without repeats.
inline void AddCuts(FuzzedDataProvider& in, int frames, int64_t last, int early, test::HostCut& reference,
                    test::HostCut& cut) {
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      const int64_t from = Sample(in, frames, last, early);
      const int length = in.ConsumeIntegralInRange(1, 300);
      for (int64_t s = std::max<int64_t>(1, from); s < from + length && s < frames; ++s) cut.cutsAt.push_back(s);
    } else {
      last = Sample(in, frames, last, early);
      if (last > 0) cut.cutsAt.push_back(last);
    }
  }
  for (test::HostCut* c : {&reference, &cut}) {
    std::sort(c->cutsAt.begin(), c->cutsAt.end());
    c->cutsAt.erase(std::unique(c->cutsAt.begin(), c->cutsAt.end()), c->cutsAt.end());
  }
}

// The first difference between the two renders (left, then right); its
// `first` is -1 when they hold the same bits.
inline test::Difference FirstDifference(const test::Rendered& a, const test::Rendered& b) {
  for (const auto& [x, y] : {std::pair{&a.left, &b.left}, std::pair{&a.right, &b.right}}) {
    const test::Difference d = test::Compare(*x, *y);
    if (d.first >= 0) return d;
  }
  return {};
}

inline void PrintSamples(const char* what, const std::vector<int64_t>& list) {
  std::fprintf(stderr, "%s:", what);
  for (int64_t v : list) std::fprintf(stderr, " %lld", static_cast<long long>(v));
  std::fprintf(stderr, "\n");
}

inline void PrintMidi(const std::vector<test::TimedMidi>& midi) {
  for (const test::TimedMidi& m : midi)
    std::fprintf(stderr, "  %lld: %02x %d %d\n", static_cast<long long>(m.sample), m.bytes[0], m.bytes[1], m.bytes[2]);
}

inline void PrintCuts(const test::HostCut& reference, const test::HostCut& cut) {
  PrintSamples("reference cuts", reference.cutsAt);
  PrintSamples("cuts", cut.cutsAt);
}

}  // namespace tw::fuzz
