// A panel control turned on tw_vst's headless editor: a 50-pixel drag up
// on the slider's knob stores the new value, tells the host once with the
// new normalised value, and the output ramps to the new level over sample
// rate / 32 samples. A knob of the skin that is driven by vertical drags
// moves 0.5 % of the range per pixel; the shipped rotary knob falls back to
// 1 % per pixel for a drag straight up its centre line.
#include <gtest/gtest.h>

#include "panel/skins/SkinRegistry.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/PanelEditorDrive.h"
#include "tests/tw_vst/SliderProject.h"
#include "tests/tw_vst/SliderRender.h"

namespace tw::test {
namespace {

class PanelControlEditor : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
    ResetSkins();
  }
  // Skins a project stored stay registered: each case starts afresh.
  static void ResetSkins() {
    GetSkinRegistry().Clear();
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  }
  void TearDown() override {
    EXPECT_TRUE(platform::MessageSink::Drain().empty()) << "no message box";
    platform::MessageSink::SetEchoToStderr(true);
    GetSkinRegistry().Clear();
  }
};

TEST_F(PanelControlEditor, AKnobDraggedUpFiftyPixelsRaisesTheLevelTellsTheHostOnceAndRamps) {
  struct Case {
    const char* what;
    std::vector<kit::SkinSpec> skins;
    float normalised;  // from 0.5
    const char* display;
  } cases[] = {
      {"vertical knob", {VerticalKnobSkin()}, 0.75f, "7.500"},
      {"shipped rotary knob", {}, 1.0f, "10.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSkins();
    DocPlugin p(SliderVcaProject(5.0, 4, c.skins));
    ASSERT_NE(p.effect, nullptr);
    p.Resume(44100.0f, 64);
    EXPECT_NEAR(PlayLeft(p, 4410).back(), 0.25f, 1e-4f);

    ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
    p.Dispatch(effEditIdle);
    CMyBmpCtrl* knob = FindBitmapControl(p, "knob_med");
    ASSERT_NE(knob, nullptr) << "the slider shows its knob";
    ASSERT_TRUE(knob->GetImage()) << "the knob has its skin image";
    EXPECT_FLOAT_EQ(knob->GetValuePercent(), 50.0f);
    const platform::ui::Point centre = CentreInEditor(p, knob);
    // plughost_slider_editor.sh drags from this point.
    EXPECT_EQ(centre, (platform::ui::Point{34, 69}));
    p.host.automate.clear();
    DragInEditor(p, centre, 0, -50);

    EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 0), c.normalised);
    Ctl_Slider* slider = FindSlider(p);
    ASSERT_NE(slider, nullptr);
    EXPECT_NEAR(slider->CControl::GetDoubleValue(-1), 10.0 * c.normalised, 1e-5) << "the slider stores the new volts";
    char text[64] = {};
    p.Dispatch(effGetParamDisplay, 0, 0, text);
    EXPECT_STREQ(text, c.display);
    ASSERT_EQ(p.host.automate.size(), 1u) << "exactly one report to the host";
    EXPECT_EQ(p.host.automate[0].first, 0);
    EXPECT_FLOAT_EQ(p.host.automate[0].second, c.normalised);
    EXPECT_FLOAT_EQ(knob->GetValuePercent(), c.normalised * 100.0f) << "the knob shows the new value";

    // The output follows over rate / 32 samples: 0.5 x volts / 10.
    ExpectRamp(PlayLeft(p, 4096), 0.25f, 0.5f * c.normalised, 44100 / 32);
    p.Dispatch(effEditClose);
  }
}

TEST_F(PanelControlEditor, TheDemoSynthShowsItsCutoffKnobAndVolumeSlider) {
  DocPlugin p(SynthProject());
  ASSERT_NE(p.effect, nullptr);
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  p.Dispatch(effEditIdle);
  CMyBmpCtrl* cutoff = FindBitmapControl(p, "knob_med");
  CMyBmpCtrl* volume = FindBitmapControl(p, "vslider_med");
  ASSERT_NE(cutoff, nullptr);
  ASSERT_NE(volume, nullptr);
  EXPECT_FLOAT_EQ(cutoff->GetValuePercent(), 0.0f);
  EXPECT_FLOAT_EQ(volume->GetValuePercent(), 100.0f);
  // Both lie inside the editor.
  ERect* rect = nullptr;
  p.Dispatch(effEditGetRect, 0, 0, &rect);
  ASSERT_NE(rect, nullptr);
  for (CVisualOb* ob : {static_cast<CVisualOb*>(cutoff), static_cast<CVisualOb*>(volume)}) {
    platform::ui::Point br{ob->GetRect().Width(), ob->GetRect().Height()};
    ob->MapPointTo(&PanelEditor(p)->GetView(), br);
    EXPECT_LE(br.x, rect->right - rect->left);
    EXPECT_LE(br.y, rect->bottom - rect->top);
  }
  p.Dispatch(effEditClose);
}

}  // namespace
}  // namespace tw::test
