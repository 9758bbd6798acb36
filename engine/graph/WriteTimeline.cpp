#include "engine/graph/WriteTimeline.h"

namespace tw {

uint64_t TakeTicket() {
  // One counter for the process: every instance's writes are in one order,
  // which is also an order for each instance's own.
  static std::atomic<uint64_t> next{0};
  return next.fetch_add(1, std::memory_order_acq_rel) + 1;
}

}  // namespace tw
