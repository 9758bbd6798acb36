/*
 * Advances one shared atomic state in a compare-and-swap loop; a failed exchange reloads old, so
 * the step is computed again from the current state.
 */
#include "platform/win/Random.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<uint32_t> g_state{1};
}

int rand() {
  uint32_t old = g_state.load(std::memory_order_relaxed);
  uint32_t next;
  int result;
  do {
    next = old;
    result = RandStep(next);
  } while (!g_state.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return result;
}

void srand(uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

}  // namespace platform
