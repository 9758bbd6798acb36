// Projects holding the self-drawing audio modules ("Multistage Env", the
// SoundFont oscillator and player) as a host sees them: rendered by
// plughost, each makes sound.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "tests/kit/MidiFileWriter.h"
#include "tests/tools/plughost/PlughostRunner.h"
#include "tests/tw_vst/WaveChannel.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace {

namespace fs = std::filesystem;
using tw::test::synth_detail::Module;
using tw::test::synth_detail::Values;
using tw::test::synth_detail::Wire;

const char* const kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// What a panel control stores behind its module part: parameter id, the
// one text value, the panel rectangle and the hint.
std::function<void(tw::kit::ProjectStreamWriter&)> TextControl(std::string value) {
  return [value](tw::kit::ProjectStreamWriter& w) {
    w.I32(0);
    w.I32(1);
    w.Count(1);
    w.Text(value);
    for (int32_t v : {0, 0, 100, 66}) w.I32(v);
    w.Text("");
  };
}
class SelfDrawingPlughost : public ::testing::Test {
protected:
  void SetUp() override {
    plugin = tw::plughost::test::fixturePlugin("tw_vst");
    if (!fs::exists(tw::plughost::test::plughostPath()) || !fs::exists(plugin))
      GTEST_SKIP() << "plughost or tw_vst.so is not built";
    work = tw::plughost::test::testFolder();
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  }
  // Peak of the first output over one second.
  float Render(const std::string& name, const std::vector<uint8_t>& project) {
    const std::string so = tw::plughost::test::packTwVst(work, name, project);
    const std::string out = (work / (name + ".wav")).string();
    const auto r = tw::plughost::test::runPlughost({"render", so, "--out", out, "--seconds", "1", "--block", "256"});
    EXPECT_EQ(r.status, 0) << r.err;
    float peak = 0.0f;
    for (float x : tw::test::WaveFirstChannel(out)) peak = std::max(peak, std::isfinite(x) ? std::fabs(x) : 1e9f);
    return peak;
  }
  std::string plugin;
  fs::path work;
};

TEST_F(SelfDrawingPlughost, MultistageEnvelopeRisesOnAStaticGate) {
  // Gate, Overall Level, Signal Out, Ignore Program Change.
  Module env{"Multistage Env", "Env", Values({"5", "10", "", "0"})};
  env.cls = "Ctl_Env_Edit";
  env.tail = TextControl("(0.1,1.0)S(0.4,0.8)(1.0,0.0)");
  const std::vector<Wire> wires = {{0, 2, 1, 0}, {0, 2, 1, 1}};
  const auto project = tw::test::StereoProject("TwEv", "Env", {env}, wires);
  EXPECT_GT(Render("env", project), 0.5f);
}

TEST_F(SelfDrawingPlughost, SoundFontModulesPlayTimGm6mb) {
  if (!fs::exists(kTimGm)) GTEST_SKIP() << "timgm6mb-soundfont is not installed (" << kTimGm << ")";
  // Soundfont Oscillator: Unused, Bank, Patch, Gate, Pitch, Velocity,
  // Left (mono), Right, Ignore Program Change.
  Module osc{"Soundfont Oscillator", "SfOsc", Values({"", "0", "0", "5", "5", "8", "", "", "1"})};
  osc.cls = "Cosc_sf";
  osc.tail = TextControl(kTimGm);
  EXPECT_GT(Render("sfosc", tw::test::StereoProject("TwSo", "SfOsc", {osc}, {{0, 6, 1, 0}, {0, 7, 1, 1}})), 0.01f);

  // Soundfont Player behind a MIDI player: MIDI In, Left Out, Right Out,
  // Bank, Patch.
  tw::kit::MidiFile f(1, 96);
  f.AddTrack().Tempo(0, 500000).TrackName(0, "tempo");
  f.AddTrack().NoteOn(0, 0, 60, 100).NoteOff(150, 0, 60);
  const std::string midi = (work / "sf.mid").string();
  tw::kit::WriteMidiFile(midi, f);
  Module source{"MIDI Player", "Player", Values({midi.c_str(), "12", "", "0", "0"})};
  Module player{"Soundfont Player", "SfPlay", Values({"", "", "", "0", "0"})};
  player.cls = "Ctl_SamplePlay2";
  player.tail = TextControl(kTimGm);
  const std::vector<Wire> wires = {{0, 2, 1, 0}, {1, 1, 2, 0}, {1, 2, 2, 1}};
  EXPECT_GT(Render("sfplay", tw::test::StereoProject("TwSp", "SfPlay", {source, player}, wires)), 0.01f);
}

}  // namespace

// The wave shapers read their curve from the "shape" text that their panel
// editor keeps; a sine of +-5 V through a curve that clips at +-2 V peaks at
// 0.2, through the formula "x * 0.5" at 0.25.
TEST_F(SelfDrawingPlughost, WaveShapersShapeTheirInput) {
  struct Case {
    const char* type;
    const char* cls;
    const char* shape;
    float peak;
  };
  const Case cases[] = {
      {"WaveShaper", "Ctl_WaveShape",
       "(-5.0,-2.0)(-4.0,-2.0)(-3.0,-2.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,0.0)(1.0,1.0)(2.0,2.0)(3.0,2.0)(4.0,2.0)(5.0,2.0)",
       0.2f},
      {"WaveShaper2", "Ctl_WaveShape2", "x * 0.5", 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Oscillator: sine at 440 Hz (pins as in SynthProject.h).
    Module osc{"Oscillator", "Sine", Values({"5", "5", "0", "0", "0", "0", "0", "5", "1", "1"})};
    // Signal In, Signal Out, Ignore Program Change, shape.
    Module shaper{c.type, "Shaper", Values({"0", "", "0", c.shape})};
    shaper.cls = c.cls;
    shaper.tail = [](tw::kit::ProjectStreamWriter& w) {
      for (int32_t v : {0, 0, 100, 116}) w.I32(v);
    };
    const std::vector<Wire> wires = {{0, 3, 1, 0}, {1, 1, 2, 0}, {1, 1, 2, 1}};
    const float peak = Render(c.type, tw::test::StereoProject("TwWs", "Shaper", {osc, shaper}, wires));
    EXPECT_NEAR(peak, c.peak, 0.02f);

    // The panel shows the editor: its green curve lies in the module's
    // rectangle (below the 16-pixel title), nowhere else.
    const std::string png = (work / (std::string(c.type) + ".png")).string();
    const auto r =
        tw::plughost::test::runPlughost({"editor", (work / (std::string(c.type) + ".so")).string(), "--png", png});
    ASSERT_EQ(r.status, 0) << r.err;
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const int stride = cairo_image_surface_get_stride(image) / 4;
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image));
    int inside = 0, outside = 0;
    for (int y = 0; y < cairo_image_surface_get_height(image); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(image); ++x)
        if ((px[y * stride + x] & 0xFFFFFF) == 0x00FF00) ++(x < 100 && y >= 16 && y < 116 ? inside : outside);
    cairo_surface_destroy(image);
    EXPECT_GT(inside, 80);
    EXPECT_EQ(outside, 0);
  }
}

// The panel of a project holding a volt meter, an envelope editor and a
// formula wave shaper, as a host's editor shows it: the meter's reading in
// its black label, the envelope with its row of segment boxes, the formula
// in the text line under its curve. Saved for a reviewer.
TEST_F(SelfDrawingPlughost, PanelShowsTheReadingTheSegmentBoxesAndTheFormula) {
  // Oscillator: sine at 440 Hz (pins as in SynthProject.h).
  Module osc{"Oscillator", "Sine", Values({"5", "5", "0", "0", "0", "0", "0", "5", "1", "1"})};
  // Signal In, Signal Out, Ignore Program Change, shape.
  Module shaper{"WaveShaper2", "Formula", Values({"0", "", "0", "x * 0.5"}), "Ctl_WaveShape2"};
  shaper.tail = [](tw::kit::ProjectStreamWriter& w) {
    for (int32_t v : {160, 10, 300, 170}) w.I32(v);
  };
  // Gate, Overall Level, Signal Out, Ignore Program Change.
  Module env{"Multistage Env", "Envelope", Values({"5", "10", "", "0"}), "Ctl_Env_Edit"};
  env.control.present = true;
  env.control.valueType = 1;
  env.control.texts = {"(0.1,1.0)S(0.4,0.8)(1.0,0.0)"};
  for (int i = 0; i < 4; ++i) env.control.panelRect[i] = std::array<int32_t, 4>{10, 10, 150, 120}[size_t(i)];
  // Signal in (a static 5 V), Mode (DC), Update Rate (fast), MIDI In, MIDI Out.
  Module meter{"Volt Meter", "Volts", Values({"5", "0", "5", "", ""}), "Ctl_VoltMeter"};
  meter.control.present = true;
  meter.control.valueType = 3;
  meter.control.doubles = {0.0};
  for (int i = 0; i < 4; ++i) meter.control.panelRect[i] = std::array<int32_t, 4>{10, 140, 70, 170}[size_t(i)];
  const std::vector<Wire> wires = {{0, 3, 1, 0}, {1, 1, 4, 0}, {2, 2, 4, 1}};
  const auto project = tw::test::StereoProject("TwSd", "Panel", {osc, shaper, env, meter}, wires);
  // The plug-in is packed beside the skins it ships with, so the panel shows
  // the default skin's background and font colours.
  EXPECT_GT(Render("panel", project), 0.1f);

  // Clicks on empty panel give the meter time for a reading (each one runs
  // host cycles).
  const std::string png = (work / "self_drawing_panel.png").string();
  std::vector<std::string> args = {"editor", (work / "panel.so").string(), "--png", png};
  for (int i = 0; i < 8; ++i) args.insert(args.end(), {"--click", "5,200"});
  const auto r = tw::plughost::test::runPlughost(args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::cout << "editor PNG: " << png << "\n";
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  const int stride = cairo_image_surface_get_stride(image) / 4;
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image));
  auto count = [&](int l, int t, int rr, int b, auto pred) {
    int n = 0;
    for (int y = t; y < std::min(b, cairo_image_surface_get_height(image)); ++y)
      for (int x = l; x < std::min(rr, cairo_image_surface_get_width(image)); ++x)
        n += pred(px[y * stride + x] & 0xFFFFFF);
    return n;
  };
  auto green = [](uint32_t c) { return c == 0x00FF00; };
  auto white = [](uint32_t c) { return c == 0xFFFFFF; };
  // The formula's curve lies in its module; the envelope's too; the edit
  // boxes below the envelope are white.
  EXPECT_GT(count(160, 26, 300, 150, green), 80);
  EXPECT_GT(count(10, 26, 150, 90, green), 40);
  EXPECT_GT(count(10, 90, 150, 120, white), 200);
  // Light text: the formula under its curve, the reading on black under
  // the meter's title.
  auto light = [](uint32_t c) { return (c & 0xFF) > 0xB0 && ((c >> 8) & 0xFF) > 0xB0 && (c >> 16) > 0xB0; };
  auto black = [](uint32_t c) { return c == 0; };
  EXPECT_GT(count(160, 148, 300, 170, light), 15);
  EXPECT_GT(count(10, 150, 50, 168, black), 150);
  EXPECT_GT(count(10, 150, 50, 168, light), 10);
  cairo_surface_destroy(image);
}
