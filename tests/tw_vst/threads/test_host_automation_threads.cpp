// Host automation from the audio thread while the GUI thread works on the
// document: the audio thread sets the slider's host parameter before every
// block and renders, while the GUI thread loops through getChunk,
// setChunk, setProgram and the editor's idle call. Every value reaches the
// slider's DSP module at the start of its own block, in order (unless a
// program change or chunk from the GUI thread lands in the same block),
// and the audio thread never waits for the GUI thread. Built with the heap and
// lock counter (tw_vst_alloc_tests) it also counts the audio thread's heap
// calls and blocking locks: none; built with ThreadSanitizer (TW_TSAN,
// label threads) the same run checks for unguarded shared data.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/modules/ug_control.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/PanelEditorDrive.h"
#include "tests/tw_vst/SliderProject.h"
#include "tests/tw_vst/SliderRender.h"
#ifdef TW_TEST_COUNTS_HEAP_CALLS
#include "tests/kit/AllocationCounter.h"
#endif

namespace tw::test {
namespace {

TEST(HostAutomationThreads, SetParameterOnTheAudioThreadNeverWaitsForTheGuiThread) {
  platform::MessageSink::SetEchoToStderr(false);
  GetSkinRegistry().Clear();
  GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  DocPlugin p(SliderVcaProject(5.0));
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 64);
  // The state the GUI thread restores again and again: every program at 5 V.
  void* data = nullptr;
  const VstIntPtr size = p.Dispatch(effGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  constexpr float kProgramValue = 0.5f;
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  auto* twin = dynamic_cast<ug_control*>(FindSlider(p)->GetDspObject());
  ASSERT_NE(twin, nullptr);
  PlayLeft(p, 64 * 50);  // warm-up

  constexpr int kBlocks = 3000;
  auto automation = [](int k) { return 0.10003f + 0.7f * static_cast<float>(k) / kBlocks; };
  std::vector<float> seen(kBlocks, -1.0f);
  std::atomic<bool> done{false};
  long heapCalls = 0, locks = 0;
  std::thread audio([&] {
#ifdef TW_TEST_COUNTS_HEAP_CALLS
    tw::kit::CountOnlyThisThread();
    tw::kit::AllocationCount().store(0);
    tw::kit::BlockingLockCount().store(0);
#endif
    std::vector<float> left(64), right(64);
    float* outs[2] = {left.data(), right.data()};
    float* ins[1] = {nullptr};
    for (int k = 0; k < kBlocks; ++k) {
#ifdef TW_TEST_COUNTS_HEAP_CALLS
      tw::kit::AllocationCounting().store(true);
#endif
      p.effect->setParameter(p.effect, 0, automation(k));
      p.effect->processReplacing(p.effect, ins, outs, 64);
      (void)p.effect->getParameter(p.effect, 0);
#ifdef TW_TEST_COUNTS_HEAP_CALLS
      tw::kit::AllocationCounting().store(false);
#endif
      seen[static_cast<size_t>(k)] = twin->GetNormalizedValue();
    }
#ifdef TW_TEST_COUNTS_HEAP_CALLS
    heapCalls = tw::kit::AllocationCount().load();
    locks = tw::kit::BlockingLockCount().load();
    tw::kit::CountAllThreads();
#endif
    done.store(true);
  });
  for (int i = 0; !done.load(); ++i) {
    void* current = nullptr;
    p.Dispatch(effGetChunk, 0, 0, &current);
    p.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data());
    p.Dispatch(effSetProgram, 0, i % 4);
    p.Dispatch(effEditIdle);
  }
  audio.join();
  p.Dispatch(effEditClose);

  EXPECT_EQ(heapCalls, 0) << "heap calls on the audio thread";
  EXPECT_EQ(locks, 0) << "blocking locks on the audio thread";
  // A block holds its own value, unless the GUI thread's program change
  // or chunk in the same block put the document's value there: a
  // program's 0.5, or a value the document stored (in volts to three
  // decimals, so a normalised value on a 1e-4 grid). An earlier host value
  // itself never comes back.
  auto documentValue = [](float v) { return std::abs(v * 1e4f - std::round(v * 1e4f)) < 1e-2f; };
  int arrived = 0, late = 0;
  for (int k = 0; k < kBlocks; ++k) {
    const float v = seen[static_cast<size_t>(k)];
    if (std::abs(v - automation(k)) < 1e-6f) {
      ++arrived;
    } else if (!(std::abs(v - kProgramValue) < 1e-6f || documentValue(v)) && ++late <= 5) {
      ADD_FAILURE() << "block " << k << " holds " << v << ": not its own value " << automation(k)
                    << " nor one the GUI thread set";
    }
  }
  EXPECT_EQ(late, 0) << "blocks that hold an earlier host value";
  EXPECT_GT(arrived, kBlocks / 2) << "the automation values reach their blocks";
  GetSkinRegistry().Clear();
  platform::MessageSink::Drain();
  platform::MessageSink::SetEchoToStderr(true);
}

// A host that keeps processing (with MIDI) while another thread stops and
// starts the plug-in breaks VST 2's rule, but the plug-in's two threads
// still never write the same memory: a call that meets a closed gate
// leaves the host's event list to the resume that sizes and clears it
// (checked under ThreadSanitizer, label threads). What it plays meanwhile
// is silence.
TEST(HostAutomationThreads, ProcessingDuringAStopAndStartTouchesNothingTheResumeWrites) {
  platform::MessageSink::SetEchoToStderr(false);
  DocPlugin p(SliderVcaProject(5.0));
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 64);
  std::atomic<bool> done{false};
  std::thread audio([&] {
    platform::vst2::VstEventBlock events(16, 0);
    std::vector<float> left(64), right(64);
    float* outs[2] = {left.data(), right.data()};
    float* ins[1] = {nullptr};
    while (!done.load()) {
      events.clear();
      events.addMidi(3, 0xB0, 7, 64);
      p.Dispatch(effProcessEvents, 0, 0, events.events());
      p.effect->processReplacing(p.effect, ins, outs, 64);
    }
  });
  for (int i = 0; i < 40; ++i) {
    p.Dispatch(effMainsChanged, 0, 0);
    p.Dispatch(effMainsChanged, 0, 1);
  }
  done.store(true);
  audio.join();
  platform::MessageSink::Drain();
  platform::MessageSink::SetEchoToStderr(true);
}

}  // namespace
}  // namespace tw::test
