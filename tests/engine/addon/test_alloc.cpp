// No heap use inside the audio callback from the add-on wrappers once a
// graph runs: SDK 1 and SDK 2 parts get state changes at spread-out samples
// every block, sleep and wake, and every allocation made while the master
// processes a block is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/engine/addon/AddOnFixture.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void Count() {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// This file replaces the global operators, so new/free pairs are matched by
// construction; GCC cannot see that once the operators are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Exported (-rdynamic), so the add-on libraries allocate through them too.
void* operator new(std::size_t size) {
  Count();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  Count();
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if !defined(__SANITIZE_ADDRESS__)
// Without the sanitizer's allocator, C allocation is counted as well.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* malloc(std::size_t size) {
  Count();
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
  Count();
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
  Count();
  return __libc_realloc(p, size);
}
#endif

namespace {

using tw::test::AddOnGraph;
using tw::test::AddOnPath;
using tw::test::Stepper;
using tw::test::TestSource;

constexpr int kBlock = 64;
constexpr int kWarmUp = 16;
constexpr int kCounted = 200;

Module_Info_Plugin MakeType(const char* file) {
  return Module_Info_Plugin(CString(AddOnPath(file)), CString(file), CString("Test"), MI_ON_STRUCTURE, CString(), -1, 0);
}

TEST(AddOnAudioThreadAllocation, NoneFromTheWrappersAfterWarmUp) {
  platform::MessageSink::SetEchoToStderr(false);
  Module_Info_Plugin balanceType = MakeType("LN_Stereo_Balance.twp");
  Module_Info_Plugin sleeperType = MakeType("PV_Sleeper.twp");
  Module_Info_Plugin gainType = MakeType("tw_addon_multi.twm");
  AddOnGraph g(kBlock);
  ug_plugin* balance = g.AddAddOn(balanceType);
  ug_plugin* sleeper = g.AddAddOn(sleeperType);
  ug_plugin* gain = g.AddAddOn(gainType);
  ASSERT_TRUE(balance && sleeper && gain);
  auto* audio = g.Add<TestSource>();
  auto* steps = g.Add<Stepper>();
  audio->value = 0.4f;
  AddOnGraph::Connect(audio, 0, balance, 0);
  AddOnGraph::Connect(audio, 0, balance, 1);
  AddOnGraph::Connect(steps, Stepper::kAudio, balance, 2);  // volume
  AddOnGraph::Connect(steps, Stepper::kList, balance, 6);   // mode
  AddOnGraph::Connect(balance, 4, sleeper, 0);
  AddOnGraph::Connect(steps, Stepper::kAudio, sleeper, 1);  // wake
  AddOnGraph::Connect(sleeper, 2, gain, 0);
  // Volume and wake change at a new sample of every block, now on, now
  // off (so the parts sleep and wake); the mode flips every third block.
  steps->audioValue = 1.0f;
  for (int b = 0; b < kWarmUp + kCounted; ++b) {
    const auto start = static_cast<uint32_t>(b * kBlock);
    steps->changes.push_back({start + static_cast<uint32_t>((b * 7) % kBlock), Stepper::kAudio, b % 4 < 2 ? 0.0f : 0.8f, {}});
    if (b % 3 == 0) steps->changes.push_back({start + 5, Stepper::kList, static_cast<float>(b % 2), {}});
  }
  g.Start();
  for (int b = 0; b < kWarmUp; ++b) g.Run(kBlock);

  g_allocations = 0;
  g_counting = true;
  for (int b = 0; b < kCounted; ++b) g.Run(kBlock);
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(g.Master()->GetEventPool()->Grows(), 0);
}

// The counter counts.
TEST(AddOnAudioThreadAllocation, CounterSeesAllocations) {
  g_allocations = 0;
  g_counting = true;
  std::unique_ptr<int> p(new int(3));
  g_counting = false;
  EXPECT_GT(g_allocations.load(), 0);
}

}  // namespace
