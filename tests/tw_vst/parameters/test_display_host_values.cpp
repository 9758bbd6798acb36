// Display-only panel controls as host parameters: meters and lamps are
// reported to the host on every change, and every value the host gets
// (audioMasterAutomate, getParameter) lies within 0..1 even when the
// reading runs past the control's scale.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/SliderRender.h"
#include "tests/tw_vst/demo/GalleryProject.h"

namespace {

using tw::test::DocPlugin;

// Display controls driven past their scales by constant inputs: a peak
// meter in dB on silence (its reading falls from -1 towards -100), a peak
// meter in linear response on 30 V (3 x its scale), a lamp on 5 V (lit)
// and volt meters on -5 V and 25 V (10 V is the top of a host value). A
// slider (0..10 V at 5 V) is the automatable parameter beside them.
std::vector<uint8_t> ReadingsProject() {
  using namespace tw::test::gallery_detail;
  std::vector<Module> m;
  m.push_back(Slider("Knob", 5.0, "3", {10, 10, 70, 90}));
  // Signal in, Response (0 Decibel, 1 Linear), MIDI In, MIDI Out.
  m.push_back(Control("Peak Meter", "Ctl_PeakMeter", "Peak dB", Values({"0", "0", "", ""}), 3, {80, 10, 140, 120}));
  m.back().control.doubles = {0.0};
  m.push_back(
      Control("Peak Meter", "Ctl_PeakMeter", "Peak Linear", Values({"30", "1", "", ""}), 3, {150, 10, 210, 120}));
  m.back().control.doubles = {0.0};
  // Signal in, Threshold, Appearance, MIDI In, MIDI Out.
  m.push_back(Control("LED Indicator", "Ctl_LED", "Lamp", Values({"5", "3.333", "0", "", ""}), 3, {220, 10, 270, 50}));
  m.back().control.doubles = {0.0};
  // Signal in, Mode, Update Rate, MIDI In, MIDI Out.
  for (const char* volts : {"-5", "25"}) {
    m.push_back(Control("Volt Meter", "Ctl_VoltMeter", volts[0] == '-' ? "Volts Low" : "Volts High",
                        Values({volts, "0", "5", "", ""}), 3, {280, 10, 350, 50}));
    m.back().control.doubles = {0.0};
  }
  tw::test::StereoExtras extras;
  extras.editorWidth = 400;
  extras.editorHeight = 200;
  return tw::test::StereoProject("TwRd", "Readings", std::move(m), {}, 1, {}, nullptr, extras);
}

std::string Name(DocPlugin& p, int index) {
  char text[64] = {};
  p.Dispatch(effGetParamName, index, 0, text);
  return text;
}

TEST(DisplayHostValues, EveryReportedAndReadValueLiesWithinZeroToOne) {
  for (bool gallery : {false, true}) {
    SCOPED_TRACE(gallery ? "the gallery" : "the readings project");
    DocPlugin p(gallery ? tw::test::GalleryProject() : ReadingsProject());
    ASSERT_NE(p.effect, nullptr);
    p.Resume(44100.0f, 64);
    auto expectInRange = [&](const char* when) {
      for (int i = 0; i < p.effect->numParams; ++i) {
        const float v = p.effect->getParameter(p.effect, i);
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << when << ": getParameter of \"" << Name(p, i) << "\" is " << v;
      }
    };
    expectInRange("before the engine ran");
    // Two seconds: the meters settle (a dB meter falls 20 a refresh).
    for (int step = 0; step < 40; ++step) {
      tw::test::PlayLeft(p, 2205);
      p.Dispatch(effIdle);
    }
    expectInRange("after two seconds");
    std::map<std::string, std::vector<float>> reported;
    for (const auto& [index, value] : p.host.automate) {
      reported[Name(p, index)].push_back(value);
      EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << "\"" << Name(p, index) << "\" reported " << value;
    }
    if (gallery) {
      EXPECT_FALSE(reported["Peak"].empty()) << "the peak meter reports its readings";
      EXPECT_FALSE(reported["LED"].empty()) << "the lamp reports its state";
      continue;
    }
    // The lamp and the meters report every change; readings past the
    // scale reach the host at its ends, and silence in dB stays at 0
    // rather than falling below it.
    for (const char* name : {"Peak Linear", "Lamp"})
      EXPECT_FALSE(reported[name].empty()) << "\"" << name << "\" reports its readings";
    EXPECT_TRUE(reported["Knob"].empty()) << "the untouched slider is not reported";
    const std::map<std::string, float> settled = {{"Peak dB", 0.0f},   {"Peak Linear", 1.0f}, {"Lamp", 1.0f},
                                                  {"Volts Low", 0.0f}, {"Volts High", 1.0f},  {"Knob", 0.5f}};
    for (int i = 0; i < p.effect->numParams; ++i) {
      const auto it = settled.find(Name(p, i));
      if (it == settled.end()) continue;
      EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, i), it->second) << it->first;
      if (!reported[it->first].empty()) {
        EXPECT_EQ(reported[it->first].back(), it->second) << it->first;
      }
    }
  }
}

}  // namespace
