// A project with a panel control played through the plug-in entry: the
// slider is a host parameter with its display text, a host value ramps the
// output to the new level over sample rate / 32 samples, and the chunk
// carries the value into a fresh instance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/SliderProject.h"
#include "tests/tw_vst/SliderRender.h"

namespace {

using tw::test::DocPlugin;
using tw::test::PlayLeft;

std::string Text(DocPlugin& p, VstInt32 op, int index) {
  char text[64] = {};
  p.Dispatch(op, index, 0, text);
  return text;
}

TEST(PanelControlProject, TheSliderIsAHostParameterThatRampsTheLevel) {
  DocPlugin p(tw::test::SliderVcaProject(5.0));
  ASSERT_NE(p.effect, nullptr);
  ASSERT_EQ(p.effect->numParams, 1);
  EXPECT_EQ(Text(p, effGetParamName, 0), "Level");
  EXPECT_EQ(Text(p, effGetParamDisplay, 0), "5.000");
  EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 0), 0.5f);
  EXPECT_EQ(p.Dispatch(effCanBeAutomated, 0), 1);

  p.Resume(44100.0f, 64);
  std::vector<float> before = PlayLeft(p, 4410);
  EXPECT_NEAR(before.back(), 0.25f, 1e-4f);

  p.effect->setParameter(p.effect, 0, 0.8f);
  EXPECT_EQ(Text(p, effGetParamDisplay, 0), "8.000");
  EXPECT_TRUE(p.host.automate.empty()) << "a value from the host is not reported back";
  const int ramp = 44100 / 32;  // 1378
  tw::test::ExpectRamp(PlayLeft(p, 4096), 0.25f, 0.4f, ramp);

  // The chunk carries the value into a fresh instance.
  void* data = nullptr;
  const VstIntPtr size = p.Dispatch(effGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  DocPlugin q(tw::test::SliderVcaProject(5.0));
  ASSERT_NE(q.effect, nullptr);
  EXPECT_EQ(q.Dispatch(effSetChunk, 0, VstIntPtr(chunk.size()), chunk.data()), 1);
  EXPECT_FLOAT_EQ(q.effect->getParameter(q.effect, 0), 0.8f);
  EXPECT_EQ(Text(q, effGetParamDisplay, 0), "8.000");
  q.Resume(44100.0f, 64);
  EXPECT_NEAR(PlayLeft(q, 4410).back(), 0.4f, 1e-4f);
}

TEST(PanelControlProject, AHostValueFromAnotherThreadReachesTheDspModule) {
  DocPlugin p(tw::test::SliderVcaProject(5.0));
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 64);
  PlayLeft(p, 640);
  std::thread t([&] { p.effect->setParameter(p.effect, 0, 0.2f); });
  t.join();
  EXPECT_NEAR(PlayLeft(p, 4410).back(), 0.1f, 1e-4f);
}

}  // namespace

namespace {

TEST(PanelControlProject, TheBankChunkKeepsEachProgramsValue) {
  DocPlugin p(tw::test::SliderVcaProject(5.0));
  ASSERT_NE(p.effect, nullptr);
  p.Dispatch(effSetProgram, 0, 1);
  ASSERT_EQ(p.Dispatch(effGetProgram), 1);
  p.effect->setParameter(p.effect, 0, 0.2f);
  p.Dispatch(effSetProgram, 0, 0);
  EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 0), 0.5f) << "program 0 keeps its value";
  void* data = nullptr;
  const VstIntPtr size = p.Dispatch(effGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);

  DocPlugin q(tw::test::SliderVcaProject(5.0));
  ASSERT_NE(q.effect, nullptr);
  EXPECT_EQ(q.Dispatch(effSetChunk, 0, VstIntPtr(chunk.size()), chunk.data()), 1);
  q.Dispatch(effSetProgram, 0, 1);
  EXPECT_FLOAT_EQ(q.effect->getParameter(q.effect, 0), 0.2f);
  EXPECT_EQ(Text(q, effGetParamDisplay, 0), "2.000");
  // The current slot, asked for as any negative slot or as -999.
  Ctl_Slider* slider = tw::test::FindSlider(q);
  ASSERT_NE(slider, nullptr);
  for (int32_t current : {-1, -7, CControl::kLegacyCurrentSlot})
    EXPECT_STREQ(slider->GetValueText(current).GetString(), "2.00") << current;
  EXPECT_STREQ(slider->GetValueText(0).GetString(), "5.00");
  q.Dispatch(effSetProgram, 0, 0);
  EXPECT_FLOAT_EQ(q.effect->getParameter(q.effect, 0), 0.5f);

  // The program change reaches the DSP side through the patch selector.
  q.Resume(44100.0f, 64);
  EXPECT_NEAR(PlayLeft(q, 2205).back(), 0.25f, 1e-4f);
  q.Dispatch(effSetProgram, 0, 1);
  EXPECT_NEAR(PlayLeft(q, 2205).back(), 0.1f, 1e-4f);
}

}  // namespace

namespace {

// The bank chunk (a host's project) keeps all 128 programs but not which
// one is in use: its form is fixed, and the host restores the program with
// effSetProgram. A preset chunk carries the program in use: given to a
// fresh instance it fills that instance's current program with it.
TEST(PanelControlProject, APresetChunkCarriesTheProgramInUse) {
  DocPlugin p(tw::test::SliderVcaProject(5.0));
  ASSERT_NE(p.effect, nullptr);
  auto take = [](DocPlugin& d, VstInt32 preset) {
    void* data = nullptr;
    const VstIntPtr size = d.Dispatch(effGetChunk, preset, 0, &data);
    return size > 0 ? std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size)
                    : std::vector<uint8_t>();
  };
  p.Dispatch(effSetProgram, 0, 2);
  p.effect->setParameter(p.effect, 0, 0.2f);
  const std::vector<uint8_t> bankAt2 = take(p, 0);
  const std::vector<uint8_t> preset = take(p, 1);
  ASSERT_FALSE(preset.empty());
  p.Dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(take(p, 0), bankAt2) << "the bank chunk does not say which program is in use";

  DocPlugin q(tw::test::SliderVcaProject(5.0));
  ASSERT_NE(q.effect, nullptr);
  EXPECT_EQ(q.Dispatch(effSetChunk, 1, VstIntPtr(preset.size()), const_cast<uint8_t*>(preset.data())), 1);
  EXPECT_FLOAT_EQ(q.effect->getParameter(q.effect, 0), 0.2f) << "program 2's value in the current program";
  EXPECT_EQ(Text(q, effGetParamDisplay, 0), "2.000");
  q.Resume(44100.0f, 64);
  EXPECT_NEAR(PlayLeft(q, 4410).back(), 0.1f, 1e-4f);
  q.Dispatch(effSetProgram, 0, 1);
  EXPECT_FLOAT_EQ(q.effect->getParameter(q.effect, 0), 0.5f) << "the other programs keep theirs";
}

}  // namespace
