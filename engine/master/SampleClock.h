// The engine's sample clock is an unsigned 32-bit count that wraps after
// about 27 hours at 44.1 kHz. Every comparison of two clock values goes
// through these helpers, which compare by signed difference, so ordering
// stays right across the wrap as long as the two values lie less than 2^31
// samples apart.
//
// Real-time: safe everywhere.
#pragma once

#include <cstdint>

namespace tw {

// a - b as a signed distance in samples.
inline int32_t ClockDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
// a lies before b.
inline bool ClockBefore(uint32_t a, uint32_t b) { return ClockDiff(a, b) < 0; }
// a lies at or before b.
inline bool ClockAtOrBefore(uint32_t a, uint32_t b) { return ClockDiff(a, b) <= 0; }

}  // namespace tw
