// Time and thread services: a millisecond clock, sleeping, thread ids.
//
// The clock is std::chrono::steady_clock counted from the first call in this
// module, so it never jumps when the wall clock is set. Its 32-bit form wraps
// after 49.7 days exactly as the Windows millisecond counters do; compare
// such values by unsigned difference.
//
// Real-time: TickCountMs and CurrentThreadId may be called on the audio
// thread; SleepMs must not be (it blocks).
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since this module first asked, as a wrapping 32-bit count.
uint32_t TickCountMs();

// Milliseconds since this module first asked, 64-bit.
uint64_t TickCountMs64();

// Blocks the calling thread for at least ms milliseconds; 0 yields.
void SleepMs(uint32_t ms);

// A number that identifies the calling thread within the process (the
// kernel's thread id), stable for the thread's life.
uint32_t CurrentThreadId();

}  // namespace platform
