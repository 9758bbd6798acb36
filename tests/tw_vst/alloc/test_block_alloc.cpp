// Counts heap calls made inside the plug-in's processReplacing and process
// calls. The allocator of this test binary is replaced; after a warm-up,
// blocks carrying host MIDI in and out and deferred parameter changes must
// allocate nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "tests/tw_vst/TwVstFixture.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
inline void Count() {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" void* malloc(size_t n) {
  Count();
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
  Count();
  return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
  Count();
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(size_t n) {
  Count();
  if (void* p = __libc_malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

namespace {

using tw::test::FakeProject;
using tw::test::HostEvents;
using tw::test::Midi;
using tw::test::Plugin;

TEST(TwVstAllocation, NoHeapCallInsideBlocksAfterWarmUp) {
  auto project = std::make_unique<FakeProject>();
  project->copyThroughRecorder = false;
  Plugin p(std::move(project));
  p.Resume(44100.0f, 441);
  std::vector<float> in(441, 0.5f), out(441);
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {out.data(), out.data()};
  HostEvents ev({Midi(0, 0x90, 60, 100), Midi(200, 0xC0, 3, 0), Midi(440, 0x80, 60, 0)});
  auto block = [&](int i) {
    p.Dispatch(effProcessEvents, 0, 0, ev.get());
    if (i % 3 == 0)
      p.effect->process(p.effect, ins, outs, 441);
    else
      p.effect->processReplacing(p.effect, ins, outs, 441);
  };
  for (int i = 0; i < 50; ++i) block(i);  // warm-up
  p.host.keepMidi = false;
  p.host.midiEvents = 0;
  p.project->appliedLog.applied.reserve(100);

  long during = 0;
  for (int i = 0; i < 200; ++i) {
    if (i % 20 == 0) {
      // A host thread sets a parameter while the engine runs.
      std::thread t([&] { p.effect->setParameter(p.effect, 0, static_cast<float>(i + 20) / 400.0f); });
      t.join();
    }
    p.Dispatch(effProcessEvents, 0, 0, ev.get());
    g_allocations.store(0);
    g_counting.store(true);
    if (i % 3 == 0)
      p.effect->process(p.effect, ins, outs, 441);
    else
      p.effect->processReplacing(p.effect, ins, outs, 441);
    g_counting.store(false);
    during += g_allocations.load();
  }
  EXPECT_EQ(during, 0);
  EXPECT_EQ(p.host.midiEvents, 200 * 3) << "the MIDI went out";
  EXPECT_EQ(p.project->appliedLog.applied.size(), 10u) << "the parameters reached the engine";
}

}  // namespace
