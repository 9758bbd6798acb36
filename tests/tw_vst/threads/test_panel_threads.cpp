// The GUI thread drags a panel control on the headless editor while an
// audio thread renders: every value the panel sets reaches the DSP module
// through the UI-to-DSP queue, and the last one is the level the output
// settles at; and the GUI thread edits a text entry and a slider while an
// audio thread reads their values as the DSP twins do. Built with
// ThreadSanitizer (TW_TSAN) the same runs check that the two threads share
// no unguarded data: configure build-tsan with -DTW_TSAN=ON, build
// tw_vst_thread_tests and run `ctest -L threads`.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "modules/Modules.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/win/MessageSink.h"
#include "project/CPlug2.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "modules/controls/PanelControls.h"
#include "tests/tw_vst/PanelEditorDrive.h"
#include "tests/tw_vst/SliderProject.h"
#include "tests/tw_vst/SliderRender.h"

namespace tw::test {
namespace {

// Renders the plug-in in blocks of 64 on a thread of its own until stopped.
class AudioThread {
public:
  explicit AudioThread(DocPlugin& p)
      : m_thread([this, &p] {
          while (!m_done.load()) {
            PlayLeft(p, 64);
            m_blocks.fetch_add(1);
          }
        }) {}
  ~AudioThread() { Stop(); }
  void WaitForBlocks(int n) const {
    while (m_blocks.load() < n) std::this_thread::yield();
  }
  // The number of blocks rendered.
  int Stop() {
    m_done.store(true);
    if (m_thread.joinable()) m_thread.join();
    return m_blocks.load();
  }

private:
  std::atomic<bool> m_done{false};
  std::atomic<int> m_blocks{0};
  std::thread m_thread;
};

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

  AudioThread audio(p);
  // Up and down again, in small steps, with the host's idle calls between.
  for (int round = 0; round < 20; ++round) {
    DragInEditor(p, centre, 0, round % 2 ? 30 : -30, 6);
    p.Dispatch(effEditIdle);
    audio.WaitForBlocks(round * 4);
  }
  // The rounds cancel out; 40 pixels up at 0.5 % a pixel ends at 7 V.
  DragInEditor(p, centre, 0, -40, 4);
  EXPECT_GT(audio.Stop(), 0);
  EXPECT_NEAR(p.effect->getParameter(p.effect, 0), 0.7f, 1e-4f);
  EXPECT_NEAR(PlayLeft(p, 4410).back(), 0.35f, 1e-4f);
  p.Dispatch(effEditClose);
  GetSkinRegistry().Clear();
  platform::MessageSink::Drain();
  platform::MessageSink::SetEchoToStderr(true);
}

// The host switches programs on its own thread while the audio thread
// renders: the patch selector's program field and the slider's current
// slot change under the DSP modules' reads, and the output settles at the
// last program's level.
TEST(PanelThreads, TheHostSwitchesProgramsWhileTheAudioThreadRenders) {
  DocPlugin p(SliderVcaProject(5.0));
  ASSERT_NE(p.effect, nullptr);
  p.Dispatch(effSetProgram, 0, 1);
  p.effect->setParameter(p.effect, 0, 0.2f);
  p.Dispatch(effSetProgram, 0, 0);
  p.Resume(44100.0f, 64);
  AudioThread audio(p);
  for (int i = 1; i <= 200; ++i) {
    p.Dispatch(effSetProgram, 0, i % 2);
    audio.WaitForBlocks(i / 4);
  }
  audio.Stop();
  ASSERT_EQ(p.Dispatch(effGetProgram), 0);
  EXPECT_NEAR(PlayLeft(p, 4410).back(), 0.25f, 1e-4f);
  p.Dispatch(effSetProgram, 0, 1);
  EXPECT_NEAR(PlayLeft(p, 4410).back(), 0.1f, 1e-4f);
}

// What the DSP twins read on the audio thread while the GUI thread edits
// the controls: a text entry's value texts (replaced whole, never torn or
// freed under the reader) and a slider's value as its appearance and range
// change (a button appearance snaps 4.9 V to Lo 0; Lo and Hi swapped give
// the same snap).
TEST(PanelThreads, TheAudioThreadReadsTextsAndSliderValuesTheGuiThreadChanges) {
  RegisterAppClasses();
  RegisterModules();
  std::unique_ptr<Ctl_Text> text(dynamic_cast<Ctl_Text*>(CDocOb::CreateModule(CString("Text Entry"))));
  std::unique_ptr<Ctl_Slider> slider(dynamic_cast<Ctl_Slider*>(CDocOb::CreateModule(CString("Slider"))));
  ASSERT_TRUE(text && slider);
  const std::string a(200, 'a'), b(300, 'b');
  text->SetValueFromText(0, CString(a.c_str()));
  slider->SetDoubleValue(0, 4.9);
  auto set = [&](const char* plug, const char* value) {
    slider->FindPlugByName(CString(plug))->SetValueText(CString(value));
  };

  std::atomic<bool> done{false};
  std::atomic<long> reads{0}, bad{0};
  std::thread audio([&] {
    char buffer[512];
    while (!done.load()) {
      const size_t n = text->ReadTextValue(0, buffer, sizeof buffer);
      const std::string got(buffer, n);
      const double v = slider->ReadDoubleValue(0);
      if ((got != a && got != b) || (v != 4.9 && v != 0.0 && v != 10.0)) bad.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000 || reads.load() < 1000; ++i) {
    text->SetValueFromText(0, CString(i % 2 ? a.c_str() : b.c_str()));
    set("Appearance", i % 3 ? "3" : "4");
    set("Lo Value", i % 5 ? "0" : "10");
    set("Hi Value", i % 5 ? "10" : "0");
  }
  done.store(true);
  audio.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GE(reads.load(), 1000);
}

}  // namespace
}  // namespace tw::test
