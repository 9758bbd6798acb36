/*
 * Time is the steady-clock span since an origin held in one static, and the 32-bit count is the
 * low half of the 64-bit one.
 */
#include "platform/win/Clock.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {
std::chrono::steady_clock::time_point Origin() {
  // Initialised once even when threads arrive together, so they share one origin.
  static const auto origin = std::chrono::steady_clock::now();
  return origin;
}
}  // namespace

uint64_t TickCountMs64() {
  const auto elapsed = std::chrono::steady_clock::now() - Origin();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

uint32_t TickCountMs() { return static_cast<uint32_t>(TickCountMs64()); }

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(gettid()); }

}  // namespace platform
