// The demo projects as a musician meets their programs: the panel's
// program list offers every patch of the patch memory, not only the
// programs the host sees, so a patch past the programs must play too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/app/doc/CContainer.h"
#include "project/app/doc/CControl.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/EditorProject.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tests/tw_vst/SliderProject.h"
#include "tests/tw_vst/demo/GalleryProject.h"
#include "tests/tw_vst/demo/LogicProject.h"
#include "tests/tw_vst/demo/SubtractiveInstrumentProject.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace {

using tw::test::DocPlugin;

// Every panel control that keeps a value per patch holds, in each patch
// past the host's programs, the value of the first program.
TEST(DemoPatches, PatchesPastTheProgramsHoldTheFirstProgram) {
  const struct {
    const char* name;
    std::vector<uint8_t> project;
  } demos[] = {
      {"pass-through", tw::test::PassThroughProject()},
      {"instrument", tw::test::SubtractiveInstrumentProject()},
      {"gallery", tw::test::GalleryProject()},
      {"synth", tw::test::SynthProject()},
      {"logic", tw::test::LogicProject()},
      {"editor", tw::test::PassThroughProject(tw::test::EditorSpec())},
      {"slider", tw::test::SliderVcaProject(5.0, 4, {tw::test::VerticalKnobSkin()})},
  };
  for (const auto& demo : demos) {
    SCOPED_TRACE(demo.name);
    DocPlugin p(demo.project);
    ASSERT_NE(p.effect, nullptr);
    const int programs = p.effect->numPrograms;
    int checked = 0;
    for (CDocOb* child : p.Project()->GetTopModule()->GetChildren()) {
      auto* control = dynamic_cast<CControl*>(child);
      if (!control || !control->HasPatchMemory()) continue;
      ++checked;
      const std::string first = control->GetValueText(0).str();
      for (int patch = programs; patch < CControl::kDefaultSlots; ++patch) {
        ASSERT_EQ(control->GetValueText(patch).str(), first)
            << "\"" << control->GetName().str() << "\", patch " << patch << " of " << programs << " programs";
      }
    }
    if (std::string(demo.name) == "instrument") {
      EXPECT_EQ(checked, 7) << "the seven knobs";
    }
  }
}

// The instrument demo sounds in a patch chosen past its four programs, as
// it does in its first program.
TEST(DemoPatches, TheInstrumentPlaysInEveryPatchTheListOffers) {
  for (int patch : {0, 4, 9, 127}) {
    SCOPED_TRACE("patch " + std::to_string(patch));
    DocPlugin p(tw::test::SubtractiveInstrumentProject());
    ASSERT_NE(p.effect, nullptr);
    p.Resume(44100.0f, 256);
    p.Project()->SetProgram(patch);
    std::vector<float> left(256), right(256);
    float* outs[2] = {left.data(), right.data()};
    float* ins[1] = {nullptr};
    p.effect->processReplacing(p.effect, ins, outs, 256);
    tw::test::HostEvents on({tw::test::Midi(0, 0x90, 57, 100)});
    p.Dispatch(effProcessEvents, 0, 0, on.get());
    double energy = 0;
    for (int b = 0; b < 40; ++b) {
      p.effect->processReplacing(p.effect, ins, outs, 256);
      for (float x : left) energy += double(x) * x;
    }
    EXPECT_GT(energy, 1e-3) << "a held note sounds";
  }
}

}  // namespace
