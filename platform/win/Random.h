// The process-wide pseudo-random generator with the Windows run-time range.
//
// Projects and presets were made with a generator whose results run from 0 to
// 32767 and whose sequence follows from the seed; keeping the same linear
// congruential step keeps seeded sequences (srand(n) then rand()) identical:
//   state = state * 214013 + 2531011;  result = (state >> 16) & 0x7FFF.
// The state is per module (each plug-in library has its own copy, as each
// Windows DLL had its own run-time library) and starts as if seeded with 1.
//
// Real-time: lock-free; may be called on the audio thread.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kRandMax = 0x7FFF;

// The next value of the generator, 0..kRandMax.
int rand();

// Restarts the sequence from seed.
void srand(uint32_t seed);

// One step of the generator on an explicit state, for code that keeps its
// own sequence: advances state and returns the result.
constexpr int RandStep(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

}  // namespace platform
