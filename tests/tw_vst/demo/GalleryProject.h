// The control gallery: one project whose panel holds one of each panel
// control and self-drawing control at the sizes projects give them, on the
// default skin's background (tw_vst draws it from the skins beside the
// plug-in). scripts/demo.d/50-gallery.sh renders it with plughost into
// out/panel-gallery.png, with a few controls used first (kGalleryActions);
// the editor tests draw it and check that every control fits its frame.
//
//   row 1: the "Slider" appearances (knobs, sliders, buttons); "Knob 2"
//          is the one the gallery drags
//   row 2: the "List Entry" appearances over an oscillator's seven
//          waveforms; "LEDs" lists the two entries of a peak meter's
//          response, "Stepped" is the selector the gallery steps
//   row 3: a text entry, the retired "Button", an LED, a peak meter, a
//          volt meter and the keyboard
//   row 4: envelope editors (a roomy one whose point the gallery moves, one
//          at the size a new module gets) and both wave-shape editors
// Frames grow to what their contents need (a tall bar graph, a column of
// seven buttons): the places leave room for that.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {

namespace gallery_detail {

using synth_detail::Module;
using synth_detail::Values;
using synth_detail::Wire;

using Box = std::array<int32_t, 4>;

inline void Place(Module& m, const Box& r) { std::copy(r.begin(), r.end(), m.control.panelRect); }

// A control whose class stores CControl's fields: one value for every
// program at the panel rectangle r.
inline Module Control(const char* type, const char* cls, const char* title, std::vector<synth_detail::Pin> pins,
                      int32_t valueType, const Box& r) {
  Module m{type, title, std::move(pins), cls};
  m.control.present = true;
  m.control.valueType = valueType;
  Place(m, r);
  return m;
}

// A self-drawing module that stores its panel rectangle behind its module
// part.
inline Module Drawn(const char* type, const char* cls, const char* title, std::vector<synth_detail::Pin> pins,
                    const Box& r) {
  Module m{type, title, std::move(pins), cls};
  m.tail = [r](kit::ProjectStreamWriter& w) {
    for (int32_t v : r) w.I32(v);
  };
  return m;
}

// Channel, MIDI In, MIDI Out, MIDI Controller ID, Ignore Program Change,
// MIDI NRPN, Choice, Appearance, Show Title On Panel.
inline Module List(const char* title, const char* appearance, int32_t value, const Box& r) {
  Module m =
      Control("List Entry", "Ctl_Combo", title, Values({"-1", "0", "", "-1", "0", "0", "", appearance, "1"}), 0, r);
  m.control.ints = {value};
  return m;
}

inline Module Slider(const char* title, double value, const char* appearance, const Box& r) {
  const int32_t rect[4] = {r[0], r[1], r[2], r[3]};
  return synth_detail::Slider(title, value, "0", "10", rect, appearance);
}

}  // namespace gallery_detail

// The editor's size.
constexpr int32_t kGalleryWidth = 780;
constexpr int32_t kGalleryHeight = 640;

// plughost editor actions that put a few controls into another state:
// "Knob 2" dragged up, the "Stepped" selector stepped twice, the roomy
// envelope's sustain point dragged down and left, the drop-down opened.
inline const std::vector<std::string>& GalleryActions() {
  static const std::vector<std::string> actions = {
      "--drag",  "110,55:0,-30",                            // Knob 2 up (centre of its knob)
      "--click", "368,196",                                 // Stepped: its stepper, twice
      "--click", "368,196",      "--drag", "42,504:30,15",  // Envelope: the sustain point (0.4 s, 8 V)
      "--click", "60,198",                                  // Combo: opens its list
  };
  return actions;
}

inline std::vector<uint8_t> GalleryProject() {
  using namespace gallery_detail;
  std::vector<Module> m;
  std::vector<Wire> wires;
  // Row 1: the slider appearances.
  m.push_back(Slider("Knob", 3.0, "3", {10, 10, 70, 90}));
  m.push_back(Slider("Knob 2", 5.0, "3", {80, 10, 140, 90}));
  m.push_back(Slider("Small", 6.0, "7", {150, 10, 200, 80}));
  m.push_back(Slider("Vert", 7.0, "1", {210, 10, 260, 165}));
  m.push_back(Slider("Horiz", 4.0, "2", {270, 10, 400, 60}));
  m.push_back(Slider("Plain", 6.0, "0", {270, 70, 400, 120}));
  m.push_back(Slider("Button", 0.0, "4", {410, 10, 470, 70}));
  m.push_back(Slider("Toggle", 10.0, "5", {480, 10, 540, 70}));
  m.push_back(Slider("Plain Btn", 0.0, "6", {550, 10, 620, 70}));
  m.push_back(Slider("Sm Btn", 0.0, "8", {630, 10, 690, 60}));
  m.push_back(Slider("Sm Toggle", 10.0, "9", {700, 10, 770, 60}));

  // Row 2: the list appearances, each over its own oscillator's waveform
  // list (Oscillator pins: Pitch, Pulse Width, Waveform, Audio Out, Sync,
  // Phase Mod, Freq Scale, PM Depth, Smooth Peaks, Sync X-Fade).
  struct ListCase {
    const char* title;
    const char* appearance;
    Box r;
  };
  const ListCase lists[] = {
      {"Combo", "0", {10, 175, 110, 215}},         {"Labeled LEDs", "2", {120, 175, 230, 335}},
      {"Selector", "3", {240, 175, 350, 215}},     {"Stepped", "3", {360, 175, 470, 215}},
      {"Buttons", "4", {480, 175, 580, 345}},      {"Rotary", "5", {590, 175, 770, 315}},
      {"Rotary Plain", "6", {240, 225, 330, 315}}, {"Up/Down", "7", {340, 225, 470, 265}},
  };
  for (const ListCase& c : lists) {
    const size_t list = m.size();
    m.push_back(List(c.title, c.appearance, 1, c.r));
    m.push_back({"Oscillator", "Osc", Values({"5", "5", "1", "0", "0", "0", "0", "5", "1", "1"})});
    wires.push_back({list, 6, list + 1, 2});
  }

  // Row 3. Peak Meter: Signal in, Response, MIDI In, MIDI Out; its
  // two-entry response list feeds the short LED list.
  const size_t meter = m.size();
  m.push_back(Control("Peak Meter", "Ctl_PeakMeter", "Peak", Values({"7", "0", "", ""}), 3, {260, 355, 320, 470}));
  m.back().control.doubles = {0.0};
  const size_t leds = m.size();
  m.push_back(List("LEDs", "1", 0, {10, 225, 110, 275}));
  wires.push_back({leds, 6, meter, 1});
  // Channel, MIDI In, MIDI Out, MIDI Controller ID, Ignore Program Change,
  // MIDI NRPN, Text Out, Show Title On Panel.
  m.push_back(Control("Text Entry", "Ctl_Text", "Text", Values({"-1", "0", "", "-1", "0", "0", "", "1"}), 1,
                      {10, 355, 130, 395}));
  m.back().control.texts = {"Hello, world"};
  // The retired button: ... MIDI NRPN, Signal Out, Inverse Out, Lo Value,
  // Hi Value, Toggle.
  m.push_back(Control("Button", "Ctl_PushButton", "Btn",
                      Values({"-1", "0", "", "11", "0", "0", "", "", "0", "10", "0"}), 3, {140, 355, 190, 405}));
  m.back().control.doubles = {0.0};
  // LED Indicator: Signal in (5 V, lit), Threshold, Appearance, MIDI In,
  // MIDI Out.
  m.push_back(Control("LED Indicator", "Ctl_LED", "LED", Values({"5", "3.333", "0", "", ""}), 3, {200, 355, 250, 395}));
  m.back().control.doubles = {1.0};
  // Volt Meter: Signal in, Mode, Update Rate, MIDI In, MIDI Out.
  m.push_back(
      Control("Volt Meter", "Ctl_VoltMeter", "Volts", Values({"2.5", "0", "5", "", ""}), 3, {330, 355, 400, 395}));
  m.back().control.doubles = {0.0};
  // KeyBoard: Channel, MIDI Out; 120 x 19 and its title.
  m.push_back(Drawn("KeyBoard", "Ctl_Keyboard2", "Keys", Values({"0", ""}), {410, 355, 530, 390}));
  m.push_back(Drawn("KeyBoard", "Ctl_Keyboard2", "Wide Keys", Values({"0", ""}), {540, 355, 770, 405}));

  // Row 4. Multistage Env: Gate, Overall Level, Signal Out, Ignore Program
  // Change.
  m.push_back(
      Control("Multistage Env", "Ctl_Env_Edit", "Envelope", Values({"0", "10", "", "0"}), 1, {10, 480, 250, 620}));
  m.back().control.texts = {"(0.1,1.0)S(0.4,0.8)(1.0,0.0)"};
  m.push_back(
      Control("Multistage Env", "Ctl_Env_Edit", "Small Env", Values({"0", "10", "", "0"}), 1, {330, 480, 480, 586}));
  m.back().control.texts = {"(0.1,1.0)S(1.647059,0.8)(2.5,0.0)"};
  // Signal In, Signal Out, Ignore Program Change, shape.
  m.push_back(Drawn("WaveShaper", "Ctl_WaveShape", "Shaper",
                    Values({"0", "", "0",
                            "(-5.0,-5.0)(-4.0,-4.5)(-3.0,-3.8)(-2.0,-2.8)(-1.0,-1.5)(0.0,0.0)(1.0,1.5)(2.0,2.8)(3.0,3."
                            "8)(4.0,4.5)(5.0,5.0)"}),
                    {490, 480, 610, 616}));
  m.push_back(
      Drawn("WaveShaper2", "Ctl_WaveShape2", "Formula", Values({"0", "", "0", "5 * sin(x/PI)"}), {620, 480, 775, 626}));
  StereoExtras extras;
  extras.editorWidth = kGalleryWidth;
  extras.editorHeight = kGalleryHeight;
  return StereoProject("TwGa", "Gallery", std::move(m), wires, 1, {}, nullptr, extras);
}

}  // namespace tw::test
