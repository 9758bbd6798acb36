// SampleRateRange: the sample rates the engine runs at, and the timer
// lengths it derives from a rate.
//
// A master takes only a rate inside the range (TwAudioMaster::
// SetEngineSampleRate refuses the rest and keeps the rate it had), so every
// module's EngineSampleRate() lies inside it: a rate cast to an integer,
// a table keyed or sized by the rate and a period of a second or a fraction
// of one all stay finite and in range. The plug-in refuses the same rates
// at its entry, keeping its last good rate.
//
// TimerSamples turns a time into the wait of a timed callback: at least one
// sample, so a callback that queues itself again always moves the clock on,
// and never beyond kMaxTimerSamples, half the 32-bit sample clock's reach.
//
// Threads: constants and pure functions, any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tw {

struct SampleRateRange {
  // Below a kilohertz nothing is audible and a settle check or a tick of a
  // tenth of a second is hardly a sample; no audio interface gives more
  // than a megahertz.
  static constexpr float kLowest = 1000.0f;
  static constexpr float kHighest = 1000000.0f;

  // True for a rate the engine runs at; false for zero, negative, NaN,
  // infinite and every rate outside [kLowest, kHighest].
  static constexpr bool Holds(double rate) { return rate >= kLowest && rate <= kHighest; }
};

inline constexpr uint32_t kMaxTimerSamples = 1u << 30;

// The whole samples in `seconds` at `rate` (whole samples per second, as
// a settle check of one second always counted them), held to
// 1..kMaxTimerSamples; a NaN time or rate gives 1.
inline uint32_t TimerSamples(double seconds, double rate) {
  const double n = std::floor(seconds * std::floor(rate));
  if (!(n >= 1.0)) return 1;
  return static_cast<uint32_t>(std::min(n, double(kMaxTimerSamples)));
}

}  // namespace tw
