// Counts heap calls made inside the plug-in's processReplacing and process
// calls. The allocator of this test binary is replaced; after a warm-up,
// blocks carrying host MIDI in and out and deferred parameter changes
// (through fake host parameters, and through patch parameters of a real
// document) must allocate nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "engine/voices/Voice.h"
#include "engine/voices/VoiceGroup.h"
#include "engine/graph/ug_container.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/win/MessageSink.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/PanelEditorDrive.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tests/tw_vst/PatchMemProject.h"
#include "tests/tw_vst/SliderProject.h"
#include "tests/tw_vst/TwVstFixture.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"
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

namespace {

// The same over a real document whose patch memory holds host parameters:
// values set from another thread go to the DSP twins at block starts and
// come back to the document, without a heap call inside the blocks.
TEST(TwVstAllocation, PatchParameterValuesFromTheHostAllocateNothingInsideBlocks) {
  tw::test::PassThroughSpec spec;
  spec.patchParameters = {{0, "Level", 6, {2.5}, false}, {1, "Mode", 0, {1}, false}};
  tw::test::DocPlugin p(tw::test::PassThroughProject(spec));
  ASSERT_NE(p.effect, nullptr);
  ASSERT_EQ(p.effect->numParams, 2);
  p.Resume(44100.0f, 441);
  std::vector<float> in(441, 0.5f), out(441);
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {out.data(), out.data()};
  auto setFromHostThread = [&](int i) {
    std::thread t([&] {
      p.effect->setParameter(p.effect, 0, static_cast<float>(i % 7) / 7.0f);
      p.effect->setParameter(p.effect, 1, static_cast<float>(i % 5) / 5.0f);
    });
    t.join();
  };
  for (int i = 0; i < 20; ++i) {  // warm-up
    setFromHostThread(i);
    p.effect->processReplacing(p.effect, ins, outs, 441);
    p.Dispatch(effIdle);
  }
  long during = 0;
  for (int i = 0; i < 60; ++i) {
    setFromHostThread(i + 1);
    g_allocations.store(0);
    g_counting.store(true);
    p.effect->processReplacing(p.effect, ins, outs, 441);
    g_counting.store(false);
    during += g_allocations.load();
    p.Dispatch(effIdle);
  }
  EXPECT_EQ(during, 0);
  auto* level =
      dynamic_cast<PatchParameter<float>*>(p.Project()->GetTopModule()->GetPatchManager()->GetParameters().at(0).get());
  ASSERT_NE(level, nullptr);
  EXPECT_NEAR(level->GetValue(), 40.0f / 7.0f, 1e-5) << "the last host value went through the DSP twin";
}

}  // namespace

namespace {

// A panel control whose value changes while blocks run: by the host on
// its own thread (deferred to the block start) and on the GUI thread (a
// notification to the DSP module). The blocks allocate nothing.
TEST(TwVstAllocation, PanelControlChangesAllocateNothingInBlocks) {
  tw::test::DocPlugin p(tw::test::SliderVcaProject(5.0));
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 256);
  std::vector<float> left(256), right(256);
  float* noInputs[1] = {nullptr};
  float* outs[2] = {left.data(), right.data()};
  for (int i = 0; i < 20; ++i) p.effect->processReplacing(p.effect, noInputs, outs, 256);
  long during = 0;
  for (int i = 0; i < 100; ++i) {
    const float v = float(i % 10) / 10.0f;
    if (i % 2 == 0) {
      std::thread t([&] { p.effect->setParameter(p.effect, 0, v); });
      t.join();
    } else {
      p.effect->setParameter(p.effect, 0, v);
    }
    g_allocations.store(0);
    g_counting.store(true);
    p.effect->processReplacing(p.effect, noInputs, outs, 256);
    g_counting.store(false);
    during += g_allocations.load();
  }
  EXPECT_EQ(during, 0);
}

// Patch-memory values and program changes while the level output, the
// peak follower and the value reporter run: the blocks allocate nothing.
TEST(TwVstAllocation, PatchMemoryModulesAllocateNothingInBlocks) {
  tw::test::DocPlugin p(tw::test::PatchMemVcaProject("5"));
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 256);
  std::vector<float> left(256), right(256);
  float* noInputs[1] = {nullptr};
  float* outs[2] = {left.data(), right.data()};
  for (int i = 0; i < 40; ++i) p.effect->processReplacing(p.effect, noInputs, outs, 256);
  long during = 0;
  for (int i = 0; i < 100; ++i) {
    if (i % 10 == 5) p.Dispatch(effSetProgram, 0, (i / 10) % 4);
    p.effect->setParameter(p.effect, 0, float(i % 10) / 10.0f);
    g_allocations.store(0);
    g_counting.store(true);
    p.effect->processReplacing(p.effect, noInputs, outs, 256);
    g_counting.store(false);
    during += g_allocations.load();
  }
  EXPECT_EQ(during, 0);
}

}  // namespace

namespace {

// The panel's knob dragged on the headless editor (GUI thread) between
// blocks: each drag reaches the DSP module, and the blocks allocate nothing.
TEST(TwVstAllocation, PanelEditsOnTheEditorAllocateNothingInBlocks) {
  platform::MessageSink::SetEchoToStderr(false);
  GetSkinRegistry().Clear();
  GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  tw::test::DocPlugin p(tw::test::SliderVcaProject(5.0, 4, {tw::test::VerticalKnobSkin()}));
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 256);
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  CMyBmpCtrl* knob = tw::test::FindBitmapControl(p, "knob_med");
  ASSERT_NE(knob, nullptr);
  const platform::ui::Point centre = tw::test::CentreInEditor(p, knob);
  std::vector<float> left(256), right(256);
  float* noInputs[1] = {nullptr};
  float* outs[2] = {left.data(), right.data()};
  auto edit = [&](int i) {
    tw::test::DragInEditor(p, centre, 0, i % 2 ? 10 : -12);
    p.Dispatch(effEditIdle);
  };
  for (int i = 0; i < 20; ++i) {  // warm-up
    edit(i);
    p.effect->processReplacing(p.effect, noInputs, outs, 256);
  }
  long during = 0;
  for (int i = 0; i < 60; ++i) {
    edit(i);
    g_allocations.store(0);
    g_counting.store(true);
    p.effect->processReplacing(p.effect, noInputs, outs, 256);
    g_counting.store(false);
    during += g_allocations.load();
  }
  EXPECT_EQ(during, 0);
  // 80 drags, 2 pixels (1 %) up net for every two: 90 %.
  EXPECT_NEAR(p.effect->getParameter(p.effect, 0), 0.9f, 1e-5f);
  p.Dispatch(effEditClose);
  GetSkinRegistry().Clear();
  platform::MessageSink::Drain();
  platform::MessageSink::SetEchoToStderr(true);
}

}  // namespace

namespace {

// The subtractive patch's 16 voices with their filters in a voice group:
// notes at odd samples, steals, releases, channel pressure and a host
// parameter ramping the cutoff; no heap call, no blocking lock, and the
// groups did run.
TEST(TwVstAllocation, VoiceGroupsAllocateAndLockNothingInBlocks) {
  ASSERT_TRUE(VoiceGroup::Enabled());
  tw::test::DocPlugin p(tw::test::SubtractiveProject("16", true));
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 300);
  ug_container* root = p.Project()->GetEngineRoot()->GetDspContainer();
  ASSERT_NE(root, nullptr);
  ug_container* synth = nullptr;
  for (ug_base* m : root->VoiceAt(0)->m_modules)
    if (auto* c = dynamic_cast<ug_container*>(m)) synth = c;
  ASSERT_NE(synth, nullptr);
  ASSERT_FALSE(synth->VoiceGroups().empty());

  std::vector<float> left(300), right(300);
  float* ins[1] = {nullptr};
  float* outs[2] = {left.data(), right.data()};
  long allocations = 0, locks = 0;
  for (int i = 0; i < 400; ++i) {
    const uint8_t note = static_cast<uint8_t>(36 + (i * 7) % 48);
    HostEvents ev({Midi(1 + (i * 37) % 297, 0x90, note, 100), Midi(151, 0xD0, static_cast<uint8_t>(i % 128), 0),
                   Midi(299, 0x80, static_cast<uint8_t>(36 + ((i - 9) * 7) % 48), 0)});
    if (i % 50 == 25) p.effect->setParameter(p.effect, 0, static_cast<float>(i % 7) / 7.0f);
    p.Dispatch(effProcessEvents, 0, 0, ev.get());
    const bool counted = i >= 100;  // after a warm-up
    if (counted) {
      g_allocations.store(0);
      tw::kit::BlockingLockCount().store(0);
      g_counting.store(true);
    }
    p.effect->processReplacing(p.effect, ins, outs, 300);
    if (counted) {
      g_counting.store(false);
      allocations += g_allocations.load();
      locks += tw::kit::BlockingLockCount().load();
    }
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(locks, 0);
  uint64_t lanePieces = 0;
  for (const auto& g : synth->VoiceGroups()) lanePieces += g->LanePiecesRun();
  EXPECT_GT(lanePieces, 0u);
}

}  // namespace
