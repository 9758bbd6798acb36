// The DSP side of panel controls: the slider's ramps, controller mapping
// and normalised value, the list entry's choices, and the patch selector's
// program changes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/modules/ug_patch_sel.h"
#include "modules/control/PanelControlModules.h"
#include "tests/engine/EngineFixture.h"
#include "tests/modules/control/MidiFixture.h"

namespace {

using tw::test::MidiSink;
using tw::test::MidiSource;
using tw::test::Probe;

// A document twin that stores one value per slot.
struct ValuesTwin : tw::IDspDocument, tw::IControlValues {
  int GetPinCount() const override { return 0; }
  tw::DocPin GetPin(int) const override { return {}; }
  int32_t GetMessageHandle() const override { return 0; }
  std::string GetTitle() const override { return "Control"; }
  bool PlugsFromModule() const override { return true; }
  TwAudioMaster* GetAudioMaster() override { return nullptr; }
  tw::IControlValues* GetControlValues() override { return this; }
  // A negative slot means the current one. Other slots must be 0 to 3, as nothing checks the
  // range.
  double ReadDoubleValue(int slot) override { return doubles[slot < 0 ? current : slot]; }
  int32_t ReadIntValue(int slot) override { return ints[slot < 0 ? current : slot]; }
  size_t ReadTextValue(int, char* out, size_t) override {
    out[0] = '\0';
    return 0;
  }
  int current = 0;
  double doubles[4] = {};
  int32_t ints[4] = {};
};

// One slider feeding a probe. The stored value, range and appearance are all set before Start,
// because the slider takes up its stored value when it opens.
struct SliderGraph : tw::test::Graph {
  SliderGraph(const char* lo, const char* hi, int appearance, double stored = 0.0) : tw::test::Graph(64) {
    slider = Add<ug_slider>();
    probe = Add<Probe>();
    twin.doubles[0] = stored;
    slider->SetDocument(&twin);
    slider->m_lo = float(std::atof(lo));
    slider->m_hi = float(std::atof(hi));
    slider->m_appearance = int16_t(appearance);
    ug_base::ConnectPlugs(slider->GetPlug(ug_slider::PN_SIGNAL_OUT), probe->GetPlug(0));
    Start();
  }
  // Stops exactly at t by shortening the last block: 4000 samples run as 62 blocks of 64 and one
  // of 32. A t already passed does nothing.
  void RunTo(uint32_t t) {
    while (master->m_clock < t) master->ProcessSamples(int(std::min<uint32_t>(64, t - master->m_clock)));
  }
  ValuesTwin twin;
  ug_slider* slider;
  Probe* probe;
};

TEST(Slider, AControllerValueRampsOverAThirtySecondOfASecondOrFourSamplesForButtons) {
  for (int appearance : {3, 4}) {
    SliderGraph g("0", "10", appearance);
    g.RunTo(128);
    const uint32_t t0 = g.slider->m_clock;
    EXPECT_TRUE(g.slider->OnControllerValue(0.5f));
    EXPECT_FALSE(g.slider->OnControllerValue(0.5f)) << "the same value twice";
    // Integer division gives 1378 samples for appearance 3. Halfway, at sample 689, the signal
    // must be within about one step of 0.25; the button's steps are 0.125 each, hence a tolerance
    // that depends on the ramp.
    const int ramp = appearance == 3 ? 44100 / 32 : 4;
    g.RunTo(t0 + 4000);
    // Linear: one ramp step per sample.
    EXPECT_NEAR(g.probe->At(t0 + uint32_t(ramp) / 2), 0.25f, 0.5f / float(ramp) + 0.001f) << appearance;
    EXPECT_LT(g.probe->At(t0 + uint32_t(ramp) - 2), 0.4999f) << appearance;
    EXPECT_FLOAT_EQ(g.probe->At(t0 + uint32_t(ramp) + 1), 0.5f) << appearance;
    // The text shows the value in the slider's range, 0.5 of 0 to 10, while the probe sees a tenth
    // of it, 0.5.
    EXPECT_EQ(g.slider->GetValueText(), "5.000");
    EXPECT_FLOAT_EQ(g.slider->GetNormalizedValue(), 0.5f);
  }
}

TEST(Slider, OpensAtTheStoredValueAndMapsAReversedOrEmptyRange) {
  SliderGraph g("10", "0", 3, 7.0);
  g.RunTo(64);
  EXPECT_FLOAT_EQ(g.probe->At(10), 0.7f) << "the stored value is stepped to at open";
  g.slider->OnControllerValue(1.0f);
  // Position 1 is the high end, here 0. m_value takes the new value at once, with no samples run
  // in between; the way back gives (0 - 10) / (0 - 10) = 1.
  EXPECT_FLOAT_EQ(g.slider->m_value, 0.0f);
  EXPECT_FLOAT_EQ(g.slider->GetNormalizedValue(), 1.0f);

  SliderGraph same("4", "4", 3, 4.0);
  same.RunTo(64);
  EXPECT_EQ(same.slider->GetNormalizedValue(), 0.0f) << "no range: 0, not NaN";
}

TEST(ListEntry, ControllerValuesPickEntriesOfTheList) {
  tw::test::Graph g(64);
  auto* combo = g.Add<ug_combobox>();
  ValuesTwin twin;
  combo->SetDocument(&twin);
  combo->SetListText("a=0,b=5,c=7");
  g.Start();
  EXPECT_TRUE(combo->OnControllerValue(0.5f));
  EXPECT_EQ(combo->m_value, 5);
  // The normalised value follows the entry's position, second of three, and not its number: 5 of 7
  // would give 0.71.
  EXPECT_FLOAT_EQ(combo->GetNormalizedValue(), 0.5f);
  combo->OnControllerValue(1.0f);
  EXPECT_EQ(combo->m_value, 7);
  EXPECT_FALSE(combo->OnControllerValue(1.0f));
  twin.ints[2] = 5;
  combo->ApplyPatchValue(2, false);
  // The patch value is looked up in slot 2 of the twin, and the text is the entry's number, not
  // its name "b".
  EXPECT_EQ(combo->GetValueText(), "5");
}

TEST(PatchSelect, AProgramChangeIsPassedOnOnceOnChannelOneForAll) {
  tw::test::Graph g(64);
  auto* source = g.Add<MidiSource>();
  auto* sel = g.Add<ug_patch_sel>();
  auto* sink = g.Add<MidiSink>();
  ug_base::ConnectPlugs(source->GetPlug(0), sel->GetPlug(1));
  ug_base::ConnectPlugs(sel->GetPlug(2), sink->GetPlug(0));
  g.Start();
  // The same program is sent twice and only the first counts as a change. Counting from clock 0,
  // the first pass ends at 192, so the second message still lies ahead when it is sent.
  for (uint32_t t : {100u, 300u}) {
    source->out.Send(t, PackMidi(0xC3, 5, 0));  // channel 4: the selector takes all channels
    source->out.plug->WakeDestinations();
    while (g.master->m_clock < t + 64) g.master->ProcessSamples(64);
  }
  const auto sent = sink->With(0xC0);
  ASSERT_EQ(sent.size(), 1u);
  // The status is in the low byte with channel bits 0, which is channel 1; the program number 5
  // sits in the next byte.
  EXPECT_EQ(sent[0].message, 0xC0 + 5 * 256);
  EXPECT_EQ(sel->GetProgramField(), 5);
}

}  // namespace
