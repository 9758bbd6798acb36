// The GUI thread drags a panel control on the headless editor while an
// audio thread renders: every value the panel sets reaches the DSP module
// through the UI-to-DSP queue, and the last one is the level the output
// settles at. Built with ThreadSanitizer (TW_TSAN) the same run checks that
// the two threads share no unguarded data: configure build-tsan with
// -DTW_TSAN=ON, build tw_vst_thread_tests and run `ctest -L threads`.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "panel/SkinRegistry.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/PanelEditorDrive.h"
#include "tests/tw_vst/SliderProject.h"
#include "tests/tw_vst/SliderRender.h"

namespace tw::test {
namespace {

TEST(PanelThreads, TheGuiThreadDragsAKnobWhileTheAudioThreadRenders) {
  platform::MessageSink::SetEchoToStderr(false);
  GetSkinRegistry().Clear();
  GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  DocPlugin p(SliderVcaProject(5.0, 4, {VerticalKnobSkin()}));
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 64);
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  CMyBmpCtrl* knob = FindBitmapControl(p, "knob_med");
  ASSERT_NE(knob, nullptr);
  const platform::ui::Point centre = CentreInEditor(p, knob);

  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    while (!done.load()) {
      PlayLeft(p, 64);
      blocks.fetch_add(1);
    }
  });
  // Up and down again, in small steps, with the host's idle calls between.
  for (int round = 0; round < 20; ++round) {
    DragInEditor(p, centre, 0, round % 2 ? 30 : -30, 6);
    p.Dispatch(effEditIdle);
    while (blocks.load() < round * 4) std::this_thread::yield();
  }
  // The rounds cancel out; 40 pixels up at 0.5 % a pixel ends at 7 V.
  DragInEditor(p, centre, 0, -40, 4);
  done.store(true);
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  EXPECT_NEAR(p.effect->getParameter(p.effect, 0), 0.7f, 1e-4f);
  EXPECT_NEAR(PlayLeft(p, 4410).back(), 0.35f, 1e-4f);
  p.Dispatch(effEditClose);
  GetSkinRegistry().Clear();
  platform::MessageSink::Drain();
  platform::MessageSink::SetEchoToStderr(true);
}

}  // namespace
}  // namespace tw::test
