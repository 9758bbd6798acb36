// SampleHash: a fingerprint of the exact bits of a run of samples (FNV-1a
// over each float's bit pattern), for tests that pin a kernel's output so a
// rewrite for speed must keep every bit; and the noise those tests feed in.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace tw::kit {

inline uint64_t HashSampleBits(const std::vector<float>& v) {
  uint64_t h = 1469598103934665603ull;
  for (float f : v) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int b = 0; b < 4; ++b) {
      h ^= (bits >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// The next value of a fixed noise sequence in -0.5..0.5 (a linear
// congruential step of seed), the input of the exact-output tests.
inline float NextNoise(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return static_cast<float>(static_cast<int32_t>(seed)) * (0.5f / 2147483648.0f);
}

}  // namespace tw::kit
