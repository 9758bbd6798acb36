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
#include "tests/kit/AllocationCounter.h"

namespace {
std::atomic<bool>& g_counting = tw::kit::AllocationCounting();
std::atomic<long>& g_allocations = tw::kit::AllocationCount();
}  // namespace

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
