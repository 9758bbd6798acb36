// The genetic programmer's document ("GenProg", Ctl_GenProg): the clone it
// finds through the "Clone" wire, the population it builds at each engine
// start, its clicks, its colours, and the spectrograms it takes from its
// twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "modules/genprog/Ctl_GenProg.h"
#include "modules/genprog/ug_genprog.h"
#include "platform/win/MessageSink.h"
#include "project/CPlug2.h"
#include "project/ParamIterators.h"
#include "tests/modules/ControlDocumentFixture.h"
#include "tests/modules/display/MeterTestFixture.h"
#include "tests/project/FakeParameter.h"
#include "tests/project/ProjectFixture.h"

namespace {

using tw::test::FakeWire;

// A parameter of a synthesiser: in patch memory or not, holding a double.
class SynthParameter : public tw::test::TextParameter {
public:
  SynthParameter(std::string name, bool perPatch) : TextParameter(std::move(name), "0"), perPatch_(perPatch) {}
  bool HasPatchMemory() override { return perPatch_; }
  int32_t GetDataType() override { return 3; }
  void SetValueFromText(const CString& text) override {
    sets.push_back(text.str());
    TextParameter::SetValueFromText(text);
  }
  std::vector<std::string> sets;

private:
  bool perPatch_;
};

// A synthesiser module whose parameters are the ones above (pins of a
// module type with an audio output).
class Synth : public CUG {
public:
  explicit Synth(Module_Info* type) : CUG(type) {}
  GenericIterator<generic_parameter>* CreateParameterIterator() override { return new it_parameter_list(list); }
  CPlug2* Out() { return FindPlug(DR_OUT, 5, 0); }
  SynthParameter cutoff{"Cutoff", true};
  SynthParameter title{"Title", false};
  SynthParameter resonance{"Resonance", true};
  std::vector<generic_parameter*> list{&cutoff, &title, &resonance};
};

class GenProgDocument : public tw::test::ControlDocumentTest {
protected:
  void SetUp() override {
    ControlDocumentTest::SetUp();
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
    gp = Make<Ctl_GenProg>("GenProg");
    ASSERT_NE(gp, nullptr);
    synth = std::make_unique<Synth>(ModuleRegistry::Instance().GetModuleInfo(CString("Comparator")));
    ASSERT_NE(synth->Out(), nullptr);
  }
  void TearDown() override {
    if (wire) wire->Cut();
    wire.reset();
    if (gp) gp->ReleaseDspObject();
    dsp.reset();
    gp.reset();
    synth.reset();
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
    ControlDocumentTest::TearDown();
  }
  void WireClone() { wire = std::make_unique<FakeWire>(synth->Out(), gp->FindPlugByName(CString("Clone"))); }
  // An engine start as far as this module sees it: the old twin goes, a new
  // one is made.
  ug_base* Start() {
    gp->ReleaseDspObject();
    dsp.reset(gp->CreateDspObject());
    return dsp.get();
  }

  std::unique_ptr<Ctl_GenProg> gp;
  std::unique_ptr<Synth> synth;
  std::unique_ptr<FakeWire> wire;
  std::unique_ptr<ug_base> dsp;
};

TEST_F(GenProgDocument, ANewModuleShowsTheClonesSpectrogramAt128By100) {
  int32_t w = 0, h = 0;
  gp->GetSize(w, h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 100);
  const tw::Rect panel = gp->GetRect(128);
  EXPECT_EQ(panel.right - panel.left, 128);
  EXPECT_EQ(panel.bottom - panel.top, 116);
  EXPECT_EQ(gp->DisplayMode(), 1);
  EXPECT_EQ(gp->SelectedBin(), 128);
  EXPECT_FALSE(gp->HasPopulation());
  for (int which : {0, 1}) {
    ASSERT_EQ(gp->Spectrogram(which).size(), size_t(100 * 256));
    EXPECT_TRUE(
        std::all_of(gp->Spectrogram(which).begin(), gp->Spectrogram(which).end(), [](float v) { return v == 0; }));
  }
}

TEST_F(GenProgDocument, ClicksStepTheModeInTheNextCornerAndSelectABandElsewhere) {
  const struct {
    int x, y, mode, bin;
  } clicks[] = {
      {100, 50, 2, 128},
      {100, 10, 3, 128},
      {128, 90, 0, 128},
      {91, 0, 1, 128},    // "<NEXT>": 2, 3, 0, 1
      {100, 95, 1, 128},  // "<STOP>": nothing
      {10, 50, 1, 128},
      {10, 99, 1, 253},
      {90, 0, 1, 0},
      {0, 1, 1, 2},
      // Outside the area (a captured mouse): still a band that exists.
      {10, 100, 1, 255},
      {10, 5000, 1, 255},
      {10, -7, 1, 0},
  };
  for (const auto& c : clicks) {
    gp->OnLButtonDown(nullptr, 0, c.x, c.y);
    EXPECT_EQ(gp->DisplayMode(), c.mode) << c.x << "," << c.y;
    EXPECT_EQ(gp->SelectedBin(), c.bin) << c.x << "," << c.y;
  }
}

TEST_F(GenProgDocument, ColoursOfTheScoreRampAndTheSpectrogram) {
  const auto& ramp = Ctl_GenProg::ColourRamp();
  EXPECT_EQ(ramp[0], RGB(176, 2, 29));
  EXPECT_EQ(ramp[49], RGB(242, 229, 28));
  EXPECT_EQ(ramp[50], RGB(244, 234, 28));
  // Channels keep the low 8 bits of the quotient: red of entry 99 is
  // (12200 + 47 * 49) / 50 = 290, shown as 34.
  EXPECT_EQ(ramp[99], RGB(34, 254, 78));

  const struct {
    float score;
    int index;
  } scores[] = {{-10000.0f, 0}, {-1.0f, 0}, {-0.1f, 0}, {-0.05f, 30}, {-0.01f, 99}, {0.0f, 99}, {5.0f, 99}, {NAN, 0}};
  for (const auto& s : scores) EXPECT_EQ(Ctl_GenProg::ScoreRampIndex(s.score), s.index) << s.score;

  const struct {
    float v;
    COLORREF c;
  } values[] = {{0.0f, RGB(0, 0, 0)},     {-3.0f, RGB(0, 0, 0)},    {1.0f, RGB(255, 0, 255)},
                {7.0f, RGB(255, 0, 255)}, {0.5f, RGB(127, 63, 63)}, {NAN, RGB(0, 0, 0)}};
  for (const auto& v : values) EXPECT_EQ(Ctl_GenProg::SpectrogramColour(v.v), v.c) << v.v;
}

TEST_F(GenProgDocument, WithNothingOnCloneItSaysSoAndMakesNoTwin) {
  EXPECT_EQ(Start(), nullptr);
  const auto shown = platform::MessageSink::Drain();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "GenProg needs a synth connected to 'Clone' input");
  EXPECT_EQ(gp->GetDspObject(), nullptr);
  EXPECT_EQ(gp->GetCloneModule(), nullptr);
  EXPECT_FALSE(gp->HasPopulation());

  // A population built earlier stays when a later start finds no clone.
  WireClone();
  ASSERT_NE(Start(), nullptr);
  wire->Cut();
  EXPECT_EQ(Start(), nullptr);
  EXPECT_EQ(platform::MessageSink::Drain().size(), 1u);
  EXPECT_TRUE(gp->HasPopulation());
  EXPECT_EQ(gp->Candidates().size(), 2u);
}

TEST_F(GenProgDocument, EachStartBuildsOneRandomCandidateArrayPerPatchParameterAndAppliesTheFirst) {
  WireClone();
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    ASSERT_NE(dynamic_cast<ug_genprog*>(Start()), nullptr);
    EXPECT_EQ(gp->GetCloneModule(), synth.get());
    ASSERT_EQ(gp->Parameters(), (std::vector<generic_parameter*>{&synth->cutoff, &synth->resonance}));
    ASSERT_EQ(gp->Candidates().size(), 2u) << "one array per patch parameter, not one more per start";
    for (size_t p = 0; p < 2; ++p) {
      const gp_array& a = *gp->Candidates()[p];
      ASSERT_EQ(a.GetCount(), 100);
      double lo = 10, hi = 0;
      for (int i = 0; i < 100; ++i) lo = std::min(lo, a.GetDouble(i)), hi = std::max(hi, a.GetDouble(i));
      EXPECT_GE(lo, 0.0);
      EXPECT_LE(hi, 10.0);
      EXPECT_GT(hi - lo, 5.0) << "random values over 0..10";
    }
    ASSERT_EQ(gp->Scores().size(), 100u);
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(gp->Indexes()[size_t(i)], i);
      EXPECT_EQ(gp->Scores()[size_t(i)], -10000.0f);
    }
    EXPECT_EQ(gp->CurrentCandidate(), 0);
    // Candidate 0 went to the clone's patch parameters, and only to them.
    ASSERT_EQ(synth->cutoff.sets.size(), size_t(start));
    EXPECT_NEAR(std::stod(synth->cutoff.sets.back()), gp->Candidates()[0]->GetDouble(0), 1e-6);
    EXPECT_EQ(synth->resonance.sets.size(), size_t(start));
    EXPECT_TRUE(synth->title.sets.empty());
  }
}

TEST_F(GenProgDocument, CompareModeBuildsNoPopulation) {
  WireClone();
  gp->FindPlugByName(CString("Mode"))->SetValueText(CString("1"));
  ASSERT_NE(Start(), nullptr);
  EXPECT_EQ(gp->GetCloneModule(), synth.get());
  EXPECT_FALSE(gp->HasPopulation());
  EXPECT_TRUE(gp->Candidates().empty());
  EXPECT_TRUE(synth->cutoff.sets.empty());
}

// The module's own twin in a graph with a trigger and two sines: after both
// passes the refresh brings the clone's spectrogram (2 kHz) and the
// original's (1 kHz) into the document.
TEST_F(GenProgDocument, TheRefreshTakesBothSpectrogramsFromTheTwin) {
  using namespace tw::test::mt;
  using tw::test::Graph;
  WireClone();
  Graph g(512, 44100.0f);
  g.Add<ug_genprog_trigger>();
  auto sine = [](double hz) {
    return [hz](uint32_t t) { return float(0.5 * std::sin(2.0 * std::numbers::pi * hz * t / 44100.0)); };
  };
  Signal* original = g.Add<Signal>();
  Signal* clone = g.Add<Signal>();
  original->f = sine(1000.0);
  clone->f = sine(2000.0);
  ug_base* twin = gp->CreateDspObject();
  ASSERT_NE(twin, nullptr);
  twin->SetAudioMaster(g.master.get());
  g.top->AddModule(twin);  // the graph owns it
  twin->AllocateAudioBuffers();
  ug_base::ConnectPlugs(original->GetPlug(0), twin->GetPlug(0));
  ug_base::ConnectPlugs(clone->GetPlug(0), twin->GetPlug(1));
  g.Start();
  original->Run();
  clone->Run();

  Play(g, 100 * 512 + 1024, 512, true);
  EXPECT_EQ(gp->Spectrogram(1)[10 * 256 + 130], 0.0f) << "nothing before both synths are measured";
  Play(g, 100 * 512 + 1024, 512, true);
  auto loudest = [&](int which, int k) {
    const float* row = &gp->Spectrogram(which)[size_t(k) * 256];
    return int(std::max_element(row, row + 256) - row);
  };
  EXPECT_NEAR(loudest(0, 10), 158, 3) << "the clone's 2 kHz";
  EXPECT_NEAR(loudest(1, 10), 130, 3) << "the original's 1 kHz";
  gp->ReleaseDspObject();
}

}  // namespace
