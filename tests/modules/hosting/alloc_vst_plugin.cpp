// Counts heap calls made while a hosted plug-in runs with MIDI flowing in
// and out: after a warm-up, queuing MIDI, handing it to the plug-in and
// passing the plug-in's own MIDI on allocate nothing. The global allocator
// of this test binary is replaced (tests/kit/AllocationCounter), so it is
// its own executable.
#include <gtest/gtest.h>

#include "tests/kit/AllocationCounter.h"
#include "tests/modules/hosting/HostedPluginFixture.h"

namespace {

using tw::test::HostedGraph;
using Channels = std::vector<std::vector<float>>;

void RunWithMidi(HostedGraph& h, bool counted, int blocks) {
  // The recorder behind "MIDI Out" logs into vectors of its own.
  h.midi->log.reserve(h.midi->log.size() + 64 * static_cast<size_t>(blocks));
  h.midi->pieces.reserve(h.midi->pieces.size() + 64 * static_cast<size_t>(blocks));
  h.midi->states.reserve(h.midi->states.size() + 4 * static_cast<size_t>(blocks));
  Channels in(static_cast<size_t>(std::max(h.ins, 1)), std::vector<float>(64, 0.1f));
  Channels out(static_cast<size_t>(h.outs), std::vector<float>(64, 0.0f));
  for (int b = 0; b < blocks; ++b) {
    tw::kit::AllocationCounting() = counted;
    for (int k = 0; k < 8; ++k) h.Midi(k * 7, PackMidi(k % 2 ? 0x80 : 0x90, 48 + (b + k) % 24, 100));
    h.Midi(60, PackMidi(0xB0, 7, b & 0x7F));
    h.Block(in, out, 0, 64);
    tw::kit::AllocationCounting() = false;
  }
}

TEST(VstPluginAllocation, MidiFlowingThroughAHostedPluginAllocatesNothing) {
  for (bool aligned : {false, true}) {
    // The fixture plug-in echoes every event back, so MIDI flows out too.
    HostedGraph h(tw::test::FixturePlugin("vst2test_gate"), 64,
                  [&](ug_vst_plugin* m) { m->m_alignment_fix = aligned; });
    ASSERT_TRUE(h.loaded) << h.error;
    RunWithMidi(h, false, 16);  // warm-up: event pools reach their size
    tw::kit::AllocationCount() = 0;
    RunWithMidi(h, true, 64);
    EXPECT_EQ(tw::kit::AllocationCount().load(), 0) << "aligned " << aligned;
  }
}

TEST(VstPluginAllocation, KarsPlayingNotesAllocatesNothing) {
  const char* kars = "/usr/lib/vst/Kars-vst.so";
  if (!tw::test::Installed(kars)) GTEST_SKIP() << kars << " is not installed (dpf-plugins-vst)";
  HostedGraph h(kars, 64);
  ASSERT_TRUE(h.loaded) << h.error;
  RunWithMidi(h, false, 16);
  tw::kit::AllocationCount() = 0;
  RunWithMidi(h, true, 64);
  EXPECT_EQ(tw::kit::AllocationCount().load(), 0);
}

}  // namespace
