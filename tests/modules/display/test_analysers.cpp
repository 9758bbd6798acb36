// "Freq Analyser" (spectra of a sine, one spectrum per displayed refresh)
// and "GenProg" / "GenProg Trigger" (two measured synthesisers, halting,
// re-arming, stopping the engine, and never waiting on the audio thread).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "modules/display/ug_freq_anal.h"
#include "modules/genprog/ug_genprog.h"
#include "tests/modules/Interposers.h"
#include "tests/modules/display/MeterTestFixture.h"

namespace {

using namespace tw::test::mt;
using tw::test::Graph;

// Feeds known tones to the analyser and to the genprog and checks which band or bin comes out
// loudest, how often results appear, and when the engine stops. This struct wires a sine source to
// an analyser whose twin takes a finished spectrum at each refresh, so the refresh argument of
// Play decides whether analysis can go on. The genprog tests use a second graph with two
// note-driven tones, and read the spectrograms only after enough samples have passed for both.
struct AnalyserGraph {
  explicit AnalyserGraph(float rate, double hz) : g(512, rate) {
    src = g.Add<Signal>();
    src->f = [rate, hz](uint32_t t) { return float(std::sin(2.0 * std::numbers::pi * hz * t / rate)); };
    an = g.Add<ug_freq_anal>();
    twin = std::make_unique<Twin>(an);
    ug_base::ConnectPlugs(src->GetPlug(0), an->GetPlug(0));
    g.Start();
    src->Run();
  }
  Graph g;
  Signal* src;
  ug_freq_anal* an;
  std::unique_ptr<Twin> twin;
};

TEST(FreqAnalyser, AOneKilohertzSinePeaksAtBin23AndAtTheBandHoldingIt) {
  AnalyserGraph a(44100.0f, 1000.0);
  Play(a.g, 1024, 512, true);
  ASSERT_EQ(a.twin->spectra, 1);
  const float* lin = a.twin->linear;
  // 1000 Hz falls at 1000 / 44100 * 1024 = 23.2 bins, so bin 23 is the nearest.
  EXPECT_EQ(std::max_element(lin, lin + 512) - lin, 23);
  const float* log = a.twin->log;
  const long band = std::max_element(log, log + 528) - log;
  // Band k is centred on 10 * 2^(11k / 528) Hz (1000 Hz at k = 318.9); its
  // edges in bins carry a half-bin offset, so the band that reads the
  // magnitude's peak at bin 23 is centred half a bin lower, near 969 Hz.
  const double step = 11.0 / 528;
  // Turns an exponent p, in octaves above 10 Hz, into a position in bins. For k = 317 the edges
  // come out at about 22.93 and 23.25, which enclose 23.
  auto edge = [&](double p) { return 10.0 * std::exp2(p) / 44100.0 * 1024 + 0.5; };
  long holding = -1;
  for (int k = 0; k < 528; ++k)
    if (edge(k * step - step / 2) <= 23.0 && 23.0 < edge(k * step + step / 2)) holding = k;
  EXPECT_EQ(holding, 317);
  EXPECT_NEAR(double(band), double(holding), 1.0);
  for (int i = 0; i < 528; ++i) ASSERT_TRUE(std::isfinite(log[i])) << i;
}

TEST(FreqAnalyser, BandsAboveHalfTheRateReadTheFloor) {
  AnalyserGraph a(22050.0f, 1000.0);
  Play(a.g, 1024, 512, true);
  ASSERT_EQ(a.twin->spectra, 1);
  const float floorDb = float(10.0 * std::log10(1e-11 * 0.1025390625));
  int above = 0;
  for (int k = 0; k < 528; ++k) {
    const double step = 11.0 / 528;
    const double lowEdgeBin = 10.0 * std::exp2(k * step - step / 2) / 22050.0 * 1024 + 0.5;
    // Bands that start at or below bin 512, half the rate, can still hold signal and are skipped.
    // With these numbers the first band checked is 486, whose lower edge lies just above 11014 Hz.
    if (lowEdgeBin <= 512) continue;
    ++above;
    EXPECT_FLOAT_EQ(a.twin->log[k], floorDb) << k;
  }
  // Keeps the test from passing with a loop that checked no band at all.
  EXPECT_GT(above, 0);
  EXPECT_NEAR(floorDb, -119.9, 0.05);
}

TEST(FreqAnalyser, ComputesOneSpectrumPerDisplayedRefresh) {
  AnalyserGraph a(44100.0f, 440.0);
  // Almost 20 times 1024 samples go by, yet only the first spectrum is computed, since nobody
  // takes it.
  Play(a.g, 20000);  // no GUI refresh
  EXPECT_EQ(a.an->Analyses(), 1) << "it must wait for the display";
  EXPECT_EQ(a.twin->spectra, 0);
  a.g.app.refresh.RefreshAll();
  EXPECT_EQ(a.twin->spectra, 1);
  Play(a.g, 20000, 512, true);
  // One spectrum per 1024 captured samples at most, each one displayed.
  EXPECT_GE(a.an->Analyses(), 10);
  // The 1 is the analysis already made before this stretch; 20000 / 1024 adds at most 19, giving a
  // limit of 20.
  EXPECT_LE(a.an->Analyses(), 1 + 20000 / 1024);
  EXPECT_EQ(a.twin->spectra, a.an->Analyses());
}

// A synthesiser: a sine of its own frequency while a note is held.
class Tone : public ug_base {
public:
  Tone() { SET_PROCESS_FUNC(&Tone::Write); }
  ug_base* Create() override { return new Tone; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&midi, DR_IN, DT_MIDI, "MIDI In", "0"));
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  // Stores each MIDI message, note-offs included, so tests can count and compare them. A note-on
  // with velocity 0 (bits 16 to 22) leaves the tone off. The output is announced as running after
  // either kind of note, and other events go to the base class.
  void HandleEvent(ug_event* e) override {
    if (e->eventType == UET_MIDI) {
      const int status = e->parm1 & 0xF0;
      on = status == 0x90 && ((e->parm1 >> 16) & 0x7F) != 0;
      notes.push_back(e->parm1);
      plugs[1]->TransmitState(m_clock, ST_RUN);
      return;
    }
    ug_base::HandleEvent(e);
  }
  // The phase comes from the absolute clock, so the sine continues unbroken across blocks. The
  // fixed 44100 makes hz true only in a graph running at that rate.
  void Write(int pos, int n) {
    for (int i = 0; i < n; ++i)
      out[pos + i] = on ? float(0.5 * std::sin(2.0 * std::numbers::pi * hz * (m_clock + uint32_t(i)) / 44100.0)) : 0.0f;
  }
  midi_input midi;
  float* out = nullptr;
  double hz = 1000.0;
  bool on = false;
  std::vector<int32_t> notes;
};

// Wires the original to the genprog's input 0 and the clone to input 1. Without a trigger, both
// tones' MIDI inputs stay unconnected and no note reaches them. The mode is written before Start,
// so it is in place when the modules open.
struct GenProgGraph {
  GenProgGraph(bool withTrigger, int16_t mode, double cloneHz) {
    if (withTrigger) trigger = g.Add<ug_genprog_trigger>();
    original = g.Add<Tone>();
    clone = g.Add<Tone>();
    clone->hz = cloneHz;
    gp = g.Add<ug_genprog>();
    gp->GetPlug(2)->ListValue() = mode;
    twin = std::make_unique<Twin>(gp);
    if (trigger) {
      ug_base::ConnectPlugs(trigger->GetPlug(0), original->GetPlug(0));
      ug_base::ConnectPlugs(trigger->GetPlug(1), clone->GetPlug(0));
    }
    ug_base::ConnectPlugs(original->GetPlug(1), gp->GetPlug(0));
    ug_base::ConnectPlugs(clone->GetPlug(1), gp->GetPlug(1));
    g.Start();
  }
  // The band with the most energy in frame k of a spectrogram.
  static int LoudestBand(const std::vector<float>& s, int k) {
    // Frames lie one after another, kBands values each, so frame k starts at k * kBands. On a tie
    // the lowest band wins.
    const float* row = &s[size_t(k) * tw::ISpectrogramSource::kBands];
    return int(std::max_element(row, row + tw::ISpectrogramSource::kBands) - row);
  }
  Graph g;
  ug_genprog_trigger* trigger = nullptr;
  Tone *original, *clone;
  ug_genprog* gp;
  std::unique_ptr<Twin> twin;
};

// 52224 samples, or 102 blocks of 512. The tests rely on one pass finishing one synth but not
// both.
constexpr long kPass = 100 * 512 + 1024;  // 100 frames and some

TEST(GenProg, WithoutATriggerItReportsAndStopsTheEngine) {
  GenProgGraph t(false, 0, 1000.0);
  ASSERT_EQ(t.g.app.messages.size(), 1u);
  EXPECT_EQ(t.g.app.messages[0], "Twin : You need a 'GenProg Trigger unit' to trigger the two synths");
  // The request is already there after Start, but the engine is only expected to have stopped once
  // Play has run blocks.
  EXPECT_TRUE(t.g.master->StopRequested());
  Play(t.g, 2048);
  EXPECT_FALSE(t.g.master->IsRunning());
  EXPECT_TRUE(t.original->notes.empty());
  EXPECT_TRUE(t.clone->notes.empty());
}

TEST(GenProg, MeasuresBothSynthsHaltsAndMeasuresTheCloneAgainWhenReArmed) {
  GenProgGraph t(true, 0, 2000.0);
  tw::test::watch::SleepWatch watch(false);
  // Room for 100 frames of 256 bands each. CopySpectrograms fills the first buffer with the clone
  // and the second with the original, the reverse of the input order.
  std::vector<float> a(size_t(100) * 256), b(size_t(100) * 256);

  Play(t.g, kPass, 512, true);
  EXPECT_FALSE(t.gp->CopySpectrograms(a.data(), b.data())) << "only the original is measured";
  ASSERT_EQ(t.original->notes.size(), 2u);
  EXPECT_EQ(t.original->notes[0], PackMidi(0x90, 38, 100));
  EXPECT_EQ(t.original->notes[1], PackMidi(0x80, 38, 65));
  Play(t.g, kPass, 512, true);
  ASSERT_TRUE(t.gp->CopySpectrograms(a.data(), b.data()));
  EXPECT_EQ(t.clone->notes.size(), 2u);
  EXPECT_NEAR(GenProgGraph::LoudestBand(b, 10), 130, 3) << "the original's 1 kHz";
  // One octave above the original's 1 kHz shows up 28 bands higher, well outside the tolerance of
  // 3, so swapped buffers would fail here.
  EXPECT_NEAR(GenProgGraph::LoudestBand(a, 10), 158, 3) << "the clone's 2 kHz";
  for (float v : a) ASSERT_TRUE(v >= 0.0f && v <= 1.5f);

  // Halted: out of the active list, nothing more is measured.
  EXPECT_TRUE(t.gp->IsHalted());
  Play(t.g, 4096, 512, true);
  EXPECT_TRUE(t.gp->sleeping);
  EXPECT_TRUE(t.trigger->sleeping) << "the trigger works only when asked";
  EXPECT_EQ(t.clone->notes.size(), 2u);

  // Re-armed: the clone is silent for 100 samples, then measured again.
  t.clone->hz = 1000.0;
  // The clone was retuned to 1 kHz first, so a fresh measurement moves its loudest band from 158
  // to 130, while a stale one would still show 158.
  t.gp->SendNotification(ug_genprog::kRearm, 0);
  Play(t.g, 1024, 512, true);
  EXPECT_FALSE(t.gp->CopySpectrograms(a.data(), b.data())) << "a new measurement is under way";
  // Two notes from the first measurement plus the new note-on; the note-off has not come yet.
  EXPECT_EQ(t.clone->notes.size(), 3u);
  // A single pass is enough, as only the clone is measured again.
  Play(t.g, kPass, 512, true);
  ASSERT_TRUE(t.gp->CopySpectrograms(a.data(), b.data()));
  EXPECT_NEAR(GenProgGraph::LoudestBand(a, 10), 130, 3);
  EXPECT_TRUE(t.g.master->IsRunning());
  EXPECT_TRUE(watch.Sleeps().empty()) << "the audio thread waited";
}

TEST(GenProg, CompareModeStopsTheEngineAfterBothSynths) {
  GenProgGraph t(true, 1, 1000.0);
  Play(t.g, kPass);
  EXPECT_FALSE(t.g.master->StopRequested());
  Play(t.g, kPass);
  EXPECT_TRUE(t.g.master->StopRequested());
  std::vector<float> a(size_t(100) * 256), b(size_t(100) * 256);
  ASSERT_TRUE(t.gp->CopySpectrograms(a.data(), b.data()));
  // Both tones run at 1000 Hz here, so their loudest bands must agree exactly.
  EXPECT_EQ(GenProgGraph::LoudestBand(a, 10), GenProgGraph::LoudestBand(b, 10));
}

}  // namespace
