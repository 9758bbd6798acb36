// The DSP side of panel controls: the slider's ramps, controller mapping
// and normalised value, the list entry's choices, the text entry's
// program changes, the patch selector's program changes, and the retired
// switch and button modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/modules/ug_patch_sel.h"
#include "modules/controls/PanelControlModules.h"
#include "tests/engine/EngineFixture.h"
#include "tests/modules/midi/MidiFixture.h"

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
  // This twin does not track changes: it answers with ticket 0 when asked for one, so the caller's
  // variable is set in either case. A negative slot reads the current one; other slots must be 0
  // to 3.
  double ReadDoubleValue(int slot, uint64_t* ticket = nullptr) override {
    if (ticket) *ticket = 0;
    return doubles[slot < 0 ? current : slot];
  }
  int32_t ReadIntValue(int slot, uint64_t* ticket = nullptr) override {
    if (ticket) *ticket = 0;
    return ints[slot < 0 ? current : slot];
  }
  // Gives an empty text for any slot; TextsTwin overrides this where the text matters. The buffer
  // needs room for at least the terminator.
  size_t ReadTextValue(int, char* out, size_t) override {
    out[0] = '\0';
    return 0;
  }
  int current = 0;
  double doubles[4] = {};
  int32_t ints[4] = {};
};

// A slider wired to a probe that records its signal. Everything the slider reads on opening, the
// twin's stored value included, has to be in place before Start.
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
  // Runs in blocks of at most 64 samples and shortens the last, so the clock ends exactly on t; a
  // t already passed does nothing.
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
    // The ramp is measured from the slider's own clock, since the controller value is applied
    // there and then and not through a timed event.
    const uint32_t t0 = g.slider->m_clock;
    EXPECT_TRUE(g.slider->OnControllerValue(0.5f));
    EXPECT_FALSE(g.slider->OnControllerValue(0.5f)) << "the same value twice";
    // Appearance 3 ramps over 44100 / 32 = 1378 samples, appearance 4 over 4. Two samples before
    // the end the long ramp is at about 0.4993, so the limit of 0.4999 also catches a ramp that
    // ends too early.
    const int ramp = appearance == 3 ? 44100 / 32 : 4;
    g.RunTo(t0 + 4000);
    // Linear: one ramp step per sample.
    EXPECT_NEAR(g.probe->At(t0 + uint32_t(ramp) / 2), 0.25f, 0.5f / float(ramp) + 0.001f) << appearance;
    EXPECT_LT(g.probe->At(t0 + uint32_t(ramp) - 2), 0.4999f) << appearance;
    EXPECT_FLOAT_EQ(g.probe->At(t0 + uint32_t(ramp) + 1), 0.5f) << appearance;
    EXPECT_EQ(g.slider->GetValueText(), "5.000");
    EXPECT_FLOAT_EQ(g.slider->GetNormalizedValue(), 0.5f);
  }
}

TEST(Slider, OpensAtTheStoredValueAndMapsAReversedOrEmptyRange) {
  SliderGraph g("10", "0", 3, 7.0);
  g.RunTo(64);
  // A value of 7 appears as 0.7 on the output: the signal is a tenth of the value and is not
  // scaled by the range.
  EXPECT_FLOAT_EQ(g.probe->At(10), 0.7f) << "the stored value is stepped to at open";
  g.slider->OnControllerValue(1.0f);
  EXPECT_FLOAT_EQ(g.slider->m_value, 0.0f);
  EXPECT_FLOAT_EQ(g.slider->GetNormalizedValue(), 1.0f);

  // With equal ends the usual (value - lo) / (hi - lo) would be 0 / 0.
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
  // Position counts here, not the entry's number: the second of three entries is halfway, though
  // its number is 5 of 7.
  EXPECT_FLOAT_EQ(combo->GetNormalizedValue(), 0.5f);
  combo->OnControllerValue(1.0f);
  EXPECT_EQ(combo->m_value, 7);
  // Picking the entry already chosen reports no change.
  EXPECT_FALSE(combo->OnControllerValue(1.0f));
  twin.ints[2] = 5;
  combo->ApplyPatchValue(2, false);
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
  // Both messages carry program 5, so the second changes nothing and must not be passed on. Each
  // pass runs at least 64 samples beyond the message's time, so it has been handled before the
  // next is sent.
  for (uint32_t t : {100u, 300u}) {
    source->out.Send(t, PackMidi(0xC3, 5, 0));  // channel 4: the selector takes all channels
    source->out.plug->WakeDestinations();
    while (g.master->m_clock < t + 64) g.master->ProcessSamples(64);
  }
  const auto sent = sink->With(0xC0);
  ASSERT_EQ(sent.size(), 1u);
  // 0xC3 came in and 0xC0 goes out: the low four bits hold the channel, counted from 0, and the
  // program number is in the second byte.
  EXPECT_EQ(sent[0].message, 0xC0 + 5 * 256);
  EXPECT_EQ(sel->GetProgramField(), 5);
}

// A twin whose text differs per program.
struct TextsTwin : ValuesTwin {
  // Copies at most size - 1 bytes and ends them with a zero, so size must be at least 1. The
  // result is the length copied, not the full length: "second" in a buffer of 4 gives "sec" and 3.
  size_t ReadTextValue(int slot, char* out, size_t size) override {
    const std::string& t = texts[size_t(slot < 0 ? current : slot)];
    const size_t n = std::min(t.size(), size - 1);
    std::memcpy(out, t.data(), n);
    out[n] = '\0';
    return n;
  }
  std::string texts[4] = {"first", "second", "third", "fourth"};
};

// Records the plug states a text output sends it.
class TextSink : public ug_base {
public:
  ug_base* Create() override { return new TextSink; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&text, DR_IN, DT_TEXT, "Text In", ""));
  }
  void OnPlugStateChange(uint32_t time, connector*, state_type s) override { states.push_back({time, s}); }
  std::string text;
  std::vector<std::pair<uint32_t, int>> states;
};

TEST(TextEntry, AProgramChangePutsItsTextOutAndAControllerDoesNothing) {
  tw::test::Graph g(64);
  auto* entry = g.Add<ug_text_entry>();
  auto* sink = g.Add<TextSink>();
  TextsTwin twin;
  entry->SetDocument(&twin);
  ug_base::ConnectPlugs(entry->GetPlugByName("Text Out"), sink->GetPlug(0));
  g.Start();
  g.master->ProcessSamples(64);
  EXPECT_EQ(entry->m_text, "first") << "the current program's text at open";
  // Drops the states sent while opening, so that the count below covers the program change alone.
  sink->states.clear();

  // Ten samples into the next block, so the check shows that the change goes out at the event's
  // own time and not at a block's edge.
  const uint32_t at = g.master->m_clock + 10;
  entry->AddEvent(entry->MakeEvent(at, UET_PROG_CHANGE, 2), true);
  g.master->ProcessSamples(64);
  EXPECT_EQ(entry->m_text, "third");
  ASSERT_EQ(sink->states.size(), 1u);
  EXPECT_EQ(sink->states[0], (std::pair<uint32_t, int>{at, ST_STATIC}));

  // A controller (from MIDI or the host) changes nothing and says so.
  sink->states.clear();
  const float half = 0.5f;
  int32_t bits = 0;
  // The event carries the float's bit pattern in an integer argument. A plain conversion of 0.5
  // would give 0, so the bytes are copied.
  std::memcpy(&bits, &half, sizeof bits);
  entry->AddEvent(entry->MakeEvent(g.master->m_clock + 5, UET_MIDI_CONTROLLER, 0, 0, bits), true);
  g.master->ProcessSamples(64);
  // The second route for a controller, a direct call, must be refused just as the event was
  // ignored.
  EXPECT_FALSE(entry->OnControllerValue(1.0f));
  EXPECT_EQ(entry->m_text, "third");
  EXPECT_TRUE(sink->states.empty());
  EXPECT_EQ(entry->GetValueText(), "");
  EXPECT_EQ(entry->GetNormalizedValue(), 0.0f);
}

// A running audio source of 0.7.
class Steady : public ug_base {
public:
  Steady() { SET_PROCESS_FUNC(&Steady::Run); }
  ug_base* Create() override { return new Steady; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", ""));
  }
  // The base class opens first; then the output is announced as running, so that connected modules
  // see a live signal and their silence can't come from an idle input.
  int Open() override {
    ug_base::Open();
    plugs[0]->TransmitState(m_clock, ST_RUN);
    return 0;
  }
  // Fills only the n samples from pos on. The buffer pointer is never set in this class: ListPlugs
  // hands over its address, and it must be filled in before the first run.
  void Run(int pos, int n) { std::fill(out + pos, out + pos + n, 0.7f); }
  float* out = nullptr;
};

// Retired modules still load and run: each tells the user once, when the
// engine opens it, and puts nothing on its outputs whatever comes in.
TEST(ObsoleteModules, EachReportsOnceAndPassesNoSignal) {
  tw::test::Graph g(64);
  // The order matches names below, and the order in which outs is filled.
  ug_base* modules[] = {g.Add<ug_obs_USwitch_v1>(), g.Add<ug_obs_USwitch2_v1>(), g.Add<ug_obs_UPushButton>()};
  const char* names[] = {"Switch", "Switch2", "Button"};
  auto* source = g.Add<Steady>();
  std::vector<Probe*> outs;
  for (int k = 0; k < 3; ++k) {
    ug_base* m = modules[k];
    // Set before Start, because the report made on opening begins with this name. The copy leaves
    // the last byte of the field untouched, for the terminator.
    std::strncpy(m->m_report_name, names[k], sizeof m->m_report_name - 1);
    for (UPlug* p : m->plugs) {
      if (p->DataType != DT_AUDIO) continue;
      if (p->Direction == DR_OUT) {
        outs.push_back(g.Add<Probe>());
        ug_base::ConnectPlugs(p, outs.back()->GetPlug(0));
      } else if (p->Direction == DR_IN) {
        ug_base::ConnectPlugs(source->GetPlug(0), p);
      }
    }
  }
  // Four audio outputs on the first module, one on the second and two on the third; a changed plug
  // list stops the test here.
  ASSERT_EQ(outs.size(), 4u + 1u + 2u);
  g.Start();
  for (int i = 0; i < 8; ++i) g.master->ProcessSamples(64);
  std::vector<std::string> want, got = g.app.messages;
  for (const char* name : names)
    want.push_back(std::string(name) + " :  This patch contains an obsolete module, it will be disabled");
  // Both lists are sorted because the order in which modules open does not matter. Comparing whole
  // lists also catches a message sent twice.
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  for (size_t k = 0; k < outs.size(); ++k) {
    // 8 blocks of 64 make 512 samples. Requiring at least half of them keeps the loop below from
    // passing on an empty recording.
    ASSERT_GE(outs[k]->samples.size(), 256u) << "output " << k;
    for (const auto& [t, v] : outs[k]->samples) ASSERT_EQ(v, 0.0f) << "output " << k << " at " << t;
  }
}

}  // namespace
