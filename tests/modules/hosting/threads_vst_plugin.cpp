// A hosted plug-in renders on an audio thread (MIDI in, its echo out, a
// learnt controller moving a parameter) while the GUI thread loads and
// unloads other hosted plug-ins (the same library, and private copies of
// it), asks them for their directory, and reads the learnt parameter's
// value and changed mark. The host callback of the rendering plug-in reads
// the routing table that those loads and unloads change. Labelled
// "threads": a ThreadSanitizer build (TW_TSAN) runs it to find data races.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/modules/hosting/HostedPluginFixture.h"

namespace {

using tw::test::FixturePlugin;
using tw::test::HostedGraph;
using Channels = std::vector<std::vector<float>>;

TEST(VstPluginThreads, LoadingAndUnloadingWhileAnotherHostedPluginRenders) {
  const std::string gate = FixturePlugin("vst2test_gate");
  HostedParameter gain;
  gain.index = 0;
  gain.controller = 7;
  std::vector<HostedParameter*> params = {&gain};
  HostedGraph h(gate, 64, [&](ug_vst_plugin* m) {
    m->m_midi_automation = true;
    m->SetParameters(&params);
  });
  ASSERT_TRUE(h.loaded) << h.error;

  // The audio thread renders until the other side has done all its
  // rounds, however the two are scheduled.
  constexpr int kRounds = 12;
  std::atomic<bool> loading{true};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    Channels in(static_cast<size_t>(h.ins), std::vector<float>(64, 0.25f));
    Channels out(static_cast<size_t>(h.outs), std::vector<float>(64, 0.0f));
    for (int b = 0; loading.load() || b < 64; ++b) {
      h.Midi(3, PackMidi(0xB0, 7, static_cast<uint8_t>(b & 0x7F)));
      h.Midi(10, PackMidi(b % 2 ? 0x80 : 0x90, 60, 100));
      h.Block(in, out, 0, 64);
      blocks.store(b + 1);
    }
  });

  tw::test::PluginOwner owner;
  int marks = 0;
  std::string error;
  for (int rounds = 0; rounds < kRounds; ++rounds) {
    owner.copy = rounds % 2 == 1;  // every other round a new library file
    VST_Wrapper other(&owner);
    // No ASSERT here: the audio thread must be told to stop first.
    if (!other.Load(gate, error)) {
      ADD_FAILURE() << error;
      break;
    }
    const char* dir = reinterpret_cast<const char*>(other.dispatch(effVendorSpecific, 7));
    EXPECT_EQ(std::string(dir ? dir : ""), gate);
    EXPECT_EQ(other.GetParamName(0), "Gain");
    other.Unload();
    (void)gain.value14.load();
    marks += gain.changedByMidi.exchange(false) ? 1 : 0;
  }
  loading = false;
  audio.join();
  size_t echoed = 0;
  for (const auto& e : h.midi->log) echoed += e.type == UET_MIDI ? 1 : 0;
  EXPECT_GE(echoed, static_cast<size_t>(blocks.load())) << "the rendering plug-in's MIDI reached its module";
  EXPECT_GT(marks + (gain.changedByMidi.load() ? 1 : 0), 0) << "the learnt controller moved the parameter";
}

}  // namespace
