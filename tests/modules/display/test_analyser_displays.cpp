// The "Freq Analyser" and "Freq Response Test" displays: the analyser's
// document takes the spectra its twin publishes and paints them (the PNGs
// are kept under tests/modules/display/ of the build folder) and labels
// its linear scale from its engine's sample rate; the response
// display draws its zero-filled table along the bottom edge.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "engine/registry/ModuleRegistry.h"
#include "modules/display/AnalyserDisplays.h"
#include "modules/Modules.h"
#include "platform/gfx/CDC.h"
#include "project/CPlug2.h"
#include "project/ProjectClasses.h"
#include "project/app/CTonewrightAppBase.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "tests/modules/display/MeterTestFixture.h"
#include "tests/modules/ControlDocumentFixture.h"

namespace {

using namespace tw::test::mt;
using tw::test::Graph;

class AnalyserDisplays : public tw::test::ControlDocumentTest {};

// The analyser document's own twin in a graph, fed a sine.
struct AnalysedSine {
  AnalysedSine(Ctl_FreqAn& doc, float rate, double hz) : g(512, rate) {
    src = g.Add<Signal>();
    src->f = [rate, hz](uint32_t t) { return float(std::sin(2.0 * std::numbers::pi * hz * t / rate)); };
    ug_base* dsp = doc.CreateDspObject();
    dsp->SetAudioMaster(g.master.get());
    g.top->AddModule(dsp);
    dsp->AllocateAudioBuffers();
    ug_base::ConnectPlugs(src->GetPlug(0), dsp->GetPlug(0));
    g.Start();
    src->Run();
  }
  Graph g;
  Signal* src;
};

// Paints the display into a w x h image and saves it.
struct Painted {
  CBitmap image;
  Painted(Ctl_SelfDrawing& doc, int w, int h, const std::string& name) {
    image.Create(w, h);
    {
      CDC dc(image);
      if (auto* an = dynamic_cast<Ctl_FreqAn*>(&doc)) an->Paint(dc, w, h);
      if (auto* resp = dynamic_cast<Ctl_FreqResp*>(&doc)) resp->Paint(dc, w, h);
    }
    image.SavePng(std::string(TW_BINARY_DIR) + "/tests/modules/display/" + name);
  }
  uint32_t At(int x, int y) const { return image.GetBits()[y * image.StridePixels() + x] & 0xFFFFFF; }
  // The middle of the trace's highest run of pixels (the trace is pure
  // green; labels are not).
  int PeakColumn() const {
    for (int y = 0; y < image.GetHeight(); ++y) {
      int first = -1, last = -1;
      for (int x = 0; x < image.GetWidth(); ++x)
        if (At(x, y) == 0x00FF00) (first < 0 ? first : last) = x, last = x;
      if (first >= 0) return (first + last) / 2;
    }
    return -1;
  }
  int CountInRow(int y, uint32_t colour) const {
    int n = 0;
    for (int x = 0; x < image.GetWidth(); ++x) n += At(x, y) == colour;
    return n;
  }
};

TEST_F(AnalyserDisplays, AOneKilohertzSinePeaksAtBin23AndBand319OnScreen) {
  auto doc = Make<Ctl_FreqAn>("Freq Analyser");
  ASSERT_NE(doc, nullptr);
  AnalysedSine a(*doc, 44100.0f, 1000.0);
  // Long enough for the smoothed linear spectrum to settle.
  Play(a.g, 30 * 1024, 512, true);
  // Log scale (the default): 528 pixels wide puts band k at x = k.
  ASSERT_TRUE(doc->IsLogScale());
  Painted log(*doc, 528, 150, "freq_analyser_log.png");
  EXPECT_NEAR(log.PeakColumn(), 319, 2);
  // Linear scale, 512 pixels wide: bin k at x = k.
  doc->FindPlugByName(CString("Frequency Scale"))->SetValueText(CString("0"));
  Painted lin(*doc, 512, 150, "freq_analyser_linear.png");
  EXPECT_EQ(lin.PeakColumn(), 23);
  doc->ReleaseDspObject();
}

TEST_F(AnalyserDisplays, BandsBeyondHalfOfA22kRateReadTheFloor) {
  auto doc = Make<Ctl_FreqAn>("Freq Analyser");
  AnalysedSine a(*doc, 22050.0f, 1000.0);
  Play(a.g, 2048, 512, true);
  const float floorDb = float(10.0 * std::log10(1e-11 * 0.1025390625));
  EXPECT_NEAR(floorDb, -119.9, 0.05);
  // 10 * 2^(11 k / 528) Hz above 11025 Hz: the top bands.
  for (int k = 500; k < Ctl_FreqAn::kLogSize; ++k) EXPECT_FLOAT_EQ(doc->Log()[k], floorDb) << k;
  doc->ReleaseDspObject();
}

TEST_F(AnalyserDisplays, BeforeTheEngineRunsTheSpectrumLiesBelowTheBottom) {
  auto doc = Make<Ctl_FreqAn>("Freq Analyser");
  doc->Refresh();  // no twin: nothing changes
  EXPECT_EQ(doc->Log()[0], -100.0f);
  Painted p(*doc, 128, 50, "freq_analyser_idle.png");
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 50; ++y) ASSERT_NE(p.At(x, y), 0x00FF00u) << x << "," << y;
  // The grid is there: level lines at (h * 5 + k * h * 20) / 75.
  for (int y : {16, 30, 43}) EXPECT_GT(p.CountInRow(y, 0x005000), 90) << y;
}

// The linear scale's first label is the highest multiple of 5 kHz below
// half the rate, drawn with a line down to the bottom at x = 2 w f / rate:
// 20 kHz at 464 (44.1 kHz) or 426 (48 kHz), 45 kHz at 480 (96 kHz), for an
// area 512 wide.
struct RateCase {
  float rate;
  int firstLine;
};
constexpr RateCase kRates[] = {{44100.0f, 464}, {48000.0f, 426}, {96000.0f, 480}};

// Which of the cases' first label lines the picture has (a row below the
// labels, between the level lines, above the short ticks).
void ExpectOnlyTheFirstLineOf(const Painted& p, const RateCase& expected) {
  for (const RateCase& c : kRates)
    EXPECT_EQ(p.At(c.firstLine, 110) == 0x005000u, c.firstLine == expected.firstLine)
        << "drawn at " << expected.rate << ", line of " << c.rate << " at x " << c.firstLine;
}

TEST_F(AnalyserDisplays, TheLinearScaleIsLabelledFromTheRateOfItsEngine) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(c.rate);
    auto doc = Make<Ctl_FreqAn>("Freq Analyser");
    doc->FindPlugByName(CString("Frequency Scale"))->SetValueText(CString("0"));
    AnalysedSine a(*doc, c.rate, 1000.0);
    Play(a.g, 2048, 512, true);
    EXPECT_EQ(doc->EngineSampleRate(), c.rate);
    Painted p(*doc, 512, 150, "freq_analyser_linear_" + std::to_string(int(c.rate)) + ".png");
    ExpectOnlyTheFirstLineOf(p, c);
    doc->ReleaseDspObject();
  }
}

TEST_F(AnalyserDisplays, BeforeTheEngineRunsTheScaleFollowsTheDocumentsApplication) {
  CTonewrightAppBase app;
  app.SetSampleRate(96000.0f);
  CTonewrightDocBase document(&app);
  CContainer root;
  root.SetDocument(&document);
  auto doc = Make<Ctl_FreqAn>("Freq Analyser");
  doc->FindPlugByName(CString("Frequency Scale"))->SetValueText(CString("0"));
  // Outside a document: the rate a new engine starts with.
  ExpectOnlyTheFirstLineOf(Painted(*doc, 512, 150, "freq_analyser_linear_idle.png"), kRates[0]);
  Ctl_FreqAn* shown = doc.release();
  root.InsertChild(shown);
  shown->Attach(&root);
  EXPECT_EQ(shown->EngineSampleRate(), 96000.0f);
  ExpectOnlyTheFirstLineOf(Painted(*shown, 512, 150, "freq_analyser_linear_idle_96k.png"), kRates[2]);
}

TEST(AnalyserDisplayScale, LabelsAndLevels) {
  const struct {
    double hz;
    const char* text;
  } labels[] = {{900, "900"}, {999, "999"}, {1000, "1k"}, {1500, "1.5k"}, {20000, "20k"}, {10, "10"}};
  for (const auto& c : labels) EXPECT_EQ(Ctl_FreqAn::FormatFrequency(c.hz), c.text) << c.hz;
  EXPECT_EQ(Ctl_FreqAn::LevelY(5.0f, 75), 0);
  EXPECT_EQ(Ctl_FreqAn::LevelY(-70.0f, 75), 75);
  EXPECT_EQ(Ctl_FreqAn::LevelY(-100000.0f, 75), 1000);
  EXPECT_EQ(Ctl_FreqAn::LevelY(100.0f, 75), 0);
}

TEST_F(AnalyserDisplays, AZeroResponseTableDrawsAlongTheBottom) {
  auto doc = Make<Ctl_FreqResp>("Freq Response Test");
  ASSERT_NE(doc, nullptr);
  std::unique_ptr<ug_base> dsp(doc->CreateDspObject());
  EXPECT_NE(dsp, nullptr);
  Painted p(*doc, 100, 100, "freq_response.png");
  // h - 0 is one below the last row: nothing of the curves is inside, but
  // the axes are.
  EXPECT_EQ(p.At(10, 50), 0x006400u);
  EXPECT_EQ(p.At(50, 10), 0x006400u);
  doc->Table()[40][3] = 30;
  Painted q(*doc, 100, 100, "freq_response_point.png");
  EXPECT_EQ(q.At(40, 70), 0x00FF00u);
  doc->ReleaseDspObject();
}

}  // namespace
