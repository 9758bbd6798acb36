// A project whose level is a patch-memory value, played through the plug-in
// entry: the value is a host parameter, a new value and a program change
// reach the output, and the level output shows the rendered level to its
// panel twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "modules/patchmem/LevelOutModule.h"
#include "modules/patchmem/PatchMemModules.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/PatchMemProject.h"

namespace {

using tw::test::DocPlugin;

std::vector<float> Play(DocPlugin& p, int frames, int block = 64) {
  std::vector<float> left(size_t(frames), 9.0f), right(size_t(frames), 9.0f);
  float* noInputs[1] = {nullptr};
  for (int done = 0; done < frames; done += block) {
    const int n = std::min(block, frames - done);
    float* outs[2] = {&left[size_t(done)], &right[size_t(done)]};
    p.effect->processReplacing(p.effect, noInputs, outs, n);
  }
  return left;
}

TEST(PatchMemProject, AValueAndAProgramChangeReachTheOutput) {
  DocPlugin p(tw::test::PatchMemVcaProject("5"));
  ASSERT_NE(p.effect, nullptr);
  ASSERT_GE(p.effect->numParams, 1);
  EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 0), 0.5f);
  p.Resume(44100.0f, 64);
  EXPECT_NEAR(Play(p, 4410).back(), 0.25f, 1e-4f);

  // The host moves the value: the level ramps to 0.5 x 8 / 10.
  p.effect->setParameter(p.effect, 0, 0.8f);
  std::vector<float> after = Play(p, 4096);
  EXPECT_LT(after[10], 0.3f) << "the new level is reached by a ramp";
  EXPECT_NEAR(after.back(), 0.4f, 1e-4f);

  // Program 1 still holds the stored 5: changing to it brings back 0.25,
  // and changing back restores 0.4.
  p.Dispatch(effSetProgram, 0, 1);
  EXPECT_NEAR(Play(p, 4096).back(), 0.25f, 1e-4f);
  p.Dispatch(effSetProgram, 0, 0);
  EXPECT_NEAR(Play(p, 4096).back(), 0.4f, 1e-4f);
}

TEST(PatchMemProject, TheLevelOutputShowsTheRenderedLevel) {
  DocPlugin p(tw::test::PatchMemVcaProject("5"));
  ASSERT_NE(p.effect, nullptr);
  p.Resume(44100.0f, 64);
  Play(p, 4410);
  ui_param_float_out* meter = nullptr;
  for (CDocOb* child : p.Project()->GetTopModule()->GetChildren())
    if (auto* m = dynamic_cast<ui_param_float_out*>(child)) meter = m;
  ASSERT_NE(meter, nullptr);
  auto* reading = dynamic_cast<tw::ILevelReading*>(meter->GetDspObject());
  ASSERT_NE(reading, nullptr) << "the level output has its DSP twin";
  EXPECT_NEAR(reading->CurrentReading(), 0.25f, 1e-4f);
  meter->Refresh();
  EXPECT_NEAR(meter->m_scaled.GetValue(), 2.5f, 1e-3f) << "the twin shows the reading in volts";
}

TEST(PatchMemProject, AFloatOutputReportsItsValueToThePatchMemory) {
  DocPlugin p(tw::test::PatchMemVcaProject("5"));
  ASSERT_NE(p.effect, nullptr);
  ui_param_float_out2* report = nullptr;
  for (CDocOb* child : p.Project()->GetTopModule()->GetChildren())
    if (auto* m = dynamic_cast<ui_param_float_out2*>(child)) report = m;
  ASSERT_NE(report, nullptr);
  auto* memory = dynamic_cast<PatchParameter<float>*>(
      report->GetPatchManager()->FindParameterForPlug(report->FindPlugByName("Value")));
  ASSERT_NE(memory, nullptr);
  p.Resume(44100.0f, 64);
  Play(p, 640);
  p.Dispatch(effIdle);
  EXPECT_FLOAT_EQ(memory->GetValue(), 5.0f) << "\"Value In\" reached the patch memory through \"P\"";
  p.effect->setParameter(p.effect, 0, 0.3f);
  Play(p, 640);
  p.Dispatch(effIdle);
  EXPECT_FLOAT_EQ(memory->GetValue(), 3.0f);
}

TEST(PatchMemProject, ALoadedFloatInputKeepsItsMembersBoundToItsPins) {
  DocPlugin p(tw::test::PatchMemVcaProject("5"));
  ASSERT_NE(p.effect, nullptr);
  ui_param_float_in2* gain = nullptr;
  for (CDocOb* child : p.Project()->GetTopModule()->GetChildren())
    if (auto* m = dynamic_cast<ui_param_float_in2*>(child)) gain = m;
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(gain->FindPlugByName("Value")->GetValueObject(), &gain->m_value);
  EXPECT_EQ(gain->FindPlugByName("Animation Position")->GetValueObject(), &gain->m_position);
  EXPECT_FLOAT_EQ(gain->m_value.GetValue(), 5.0f) << "the stored value reached the member";
  EXPECT_FLOAT_EQ(gain->m_maximum.GetValue(), 10.0f);

  // A host value change reaches the members; the position follows the value.
  p.effect->setParameter(p.effect, 0, 0.8f);
  p.Dispatch(effIdle);
  EXPECT_FLOAT_EQ(gain->m_value.GetValue(), 8.0f);
  EXPECT_FLOAT_EQ(gain->m_position.GetValue(), 0.8f);
}

}  // namespace
