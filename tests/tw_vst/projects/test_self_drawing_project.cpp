// Self-drawing modules read from a project and edited the way their panel
// widgets edit them, while the plug-in plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/envelopes/Ctl_Env_Edit.h"
#include "modules/filters/Ctl_WaveShape.h"
#include "modules/soundfont/Ctl_Soundfont_base.h"
#include "project/CPlug2.h"
#include "project/app/doc/CContainer.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace {

using namespace tw::test::synth_detail;

// Peak of the left output over a quarter of a second.
float Peak(tw::test::DocPlugin& p) {
  std::vector<float> left(256), right(256);
  float* outs[2] = {left.data(), right.data()};
  float* noInputs[1] = {nullptr};
  float peak = 0.0f;
  for (int block = 0; block < 43; ++block) {
    p.effect->processReplacing(p.effect, noInputs, outs, 256);
    for (float x : left) peak = std::max(peak, std::isfinite(x) ? std::fabs(x) : 1e9f);
  }
  return peak;
}

template <class T>
T* FindModule(tw::test::DocPlugin& p) {
  for (CDocOb* child : p.Project()->GetTopModule()->GetChildren())
    if (auto* t = dynamic_cast<T*>(child)) return t;
  return nullptr;
}

// The formula wave shaper of a loaded project keeps its "shape" text in a
// variable that its formula line edits: a new formula is stored in the pin
// (and so in the saved project), applied by the module and heard.
TEST(SelfDrawingProject, LoadedFormulaShaperTakesAFormulaTypedIntoItsLine) {
  // A sine of +-5 V (pins as in SynthProject.h) through the formula.
  Module osc{"Oscillator", "Sine", Values({"5", "5", "0", "0", "0", "0", "0", "5", "1", "1"})};
  Module shaper{"WaveShaper2", "Shaper", Values({"0", "", "0", "x * 0.5"}), "Ctl_WaveShape2"};
  shaper.tail = [](tw::kit::ProjectStreamWriter& w) {
    for (int32_t v : {0, 0, 100, 116}) w.I32(v);
  };
  const std::vector<Wire> wires = {{0, 3, 1, 0}, {1, 1, 2, 0}, {1, 1, 2, 1}};
  tw::test::DocPlugin p(tw::test::StereoProject("TwWf", "Shaper", {osc, shaper}, wires));
  ASSERT_NE(p.effect, nullptr) << "the project did not load";
  auto* ws = FindModule<Ctl_WaveShape2>(p);
  ASSERT_NE(ws, nullptr);
  CPlug2* pin = ws->FindPlugByName(CString("shape"));
  ASSERT_NE(pin, nullptr);
  auto* text = dynamic_cast<variable_base<CString, MetaData_filename>*>(pin->GetValueObject());
  ASSERT_NE(text, nullptr) << "a shape pin read from a project has no variable to edit";
  EXPECT_EQ(text->GetValue(), "x * 0.5");

  p.Resume(44100.0f, 256);
  EXPECT_NEAR(Peak(p), 0.25f, 0.02f);

  text->SetValue(CString("x"));  // the line commits what was typed
  EXPECT_EQ(ws->GetShapeText(), "x");
  EXPECT_EQ(pin->GetStoredValueText(), "x");
  EXPECT_NEAR(Peak(p), 0.5f, 0.02f);
}

// The point editor of a loaded project applies a shape set on its pin.
TEST(SelfDrawingProject, LoadedPointShaperAppliesANewShape) {
  Module shaper{"WaveShaper", "Shaper", Values({"0", "", "0", "(-5.0,-5.0)(5.0,5.0)"}), "Ctl_WaveShape"};
  shaper.tail = [](tw::kit::ProjectStreamWriter& w) {
    for (int32_t v : {0, 0, 100, 116}) w.I32(v);
  };
  tw::test::DocPlugin p(tw::test::StereoProject("TwWp", "Shaper", {shaper}, {{0, 1, 1, 0}}));
  ASSERT_NE(p.effect, nullptr) << "the project did not load";
  auto* ws = FindModule<Ctl_WaveShape>(p);
  ASSERT_NE(ws, nullptr);
  EXPECT_FLOAT_EQ(ws->Points().Y(0), 100.0f);
  ws->SetShapeText(CString("(-5.0,5.0)"));
  EXPECT_FLOAT_EQ(ws->Points().Y(0), 0.0f);
}

}  // namespace
