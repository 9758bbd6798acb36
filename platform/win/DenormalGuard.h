// DenormalGuard: flush-to-zero and denormals-are-zero for one audio callback.
//
// Denormal numbers make recursive filters and delays slow down by orders of
// magnitude as a signal decays. The guard sets FTZ (bit 15) and DAZ (bit 6) of
// the SSE control register on construction and puts the host's value back on
// destruction, so the host's own floating-point state is never changed
// outside our callback. Build one on the stack at the top of every audio
// callback. On processors without SSE the guard does nothing.
//
// Real-time: safe on the audio thread (two register accesses).
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TW_HAVE_MXCSR 1
#endif

namespace platform {

class DenormalGuard {
public:
  static constexpr uint32_t kFlushToZero = 0x8000;
  static constexpr uint32_t kDenormalsAreZero = 0x0040;

#ifdef TW_HAVE_MXCSR
  DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~DenormalGuard() { _mm_setcsr(saved_); }
#else
  DenormalGuard() = default;
  ~DenormalGuard() = default;
#endif
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#ifdef TW_HAVE_MXCSR
  uint32_t saved_;
#endif
};

// FloatStateKeeper: the SSE control register (rounding, flush-to-zero,
// denormals-are-zero, exception masks) as it was when the keeper was made,
// put back when it goes. Code calling into a foreign library (a hosted
// plug-in) keeps one around each call, so a library that changes the
// thread's floating-point modes and leaves them changed cannot alter the
// arithmetic of everything that runs after it on that thread.
//
// Real-time: safe on the audio thread (two register accesses).
class FloatStateKeeper {
public:
#ifdef TW_HAVE_MXCSR
  FloatStateKeeper() : saved_(_mm_getcsr()) {}
  ~FloatStateKeeper() { _mm_setcsr(saved_); }
#else
  FloatStateKeeper() = default;
  ~FloatStateKeeper() = default;
#endif
  FloatStateKeeper(const FloatStateKeeper&) = delete;
  FloatStateKeeper& operator=(const FloatStateKeeper&) = delete;

private:
#ifdef TW_HAVE_MXCSR
  uint32_t saved_;
#endif
};

}  // namespace platform
