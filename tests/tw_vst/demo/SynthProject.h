// A small synthesizer project as a stream: the top module "Synth" has two
// audio outputs ("Left Out", "Right Out") and holds
//
//   "Oscillator" (saw, 110 Hz) --> "SV Filter" Signal
//   "Oscillator" (sine LFO, 0.4 Hz, 1 V/kHz scale) --> "SV Filter" Pitch
//   "VCA" Output --> IO "Left Out"
//                --> "Delay2" Signal In --> IO "Right Out"
//
//   "Cutoff" knob (0..10 V, 0 V) --> "SV Filter" Pitch (added to the LFO)
//   "SV Filter" Low Pass --> "VCA" (linear) Signal
//   "Volume" vertical slider (0..10 V, 10 V) --> "VCA" Volume
//
// so the left channel is a saw whose cutoff sweeps slowly (the LFO's ±5 V
// swing the cutoff between about 0.4 Hz and 440 Hz; the cutoff slider
// raises it by its voltage in octaves), the right channel the same sound
// 0.3 s later with feedback echoes; the volume slider scales both (10 V is
// unity gain). The two sliders are host parameters. Every module is written with
// all its pins (value texts as the user would set them); each wire is
// written inline in the wire list of whichever of its pins is written
// first, with the pin at its other end, and the container lists the wires
// after its modules, as a saved project does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/ProjectStreamWriter.h"

namespace tw::test {

struct SynthSpec {
  std::string uniqueId = "TwSy";
  std::string title = "Synth";
  std::string sawPitch = "3";       // volts, 1 V/octave, 5 V = 440 Hz
  std::string lfoPitch = "0.0004";  // volts, 1 V/kHz: 0.4 Hz
  std::string resonance = "7";      // volts, 0..10
  std::string delaySeconds = "0.3";
  std::string feedback = "3";  // volts: 0.3 of each echo returns
};

namespace synth_detail {

// One pin of a module: a plain pin with a value text, or (for the IO
// module) an IO pin facing one of the container's pins.
struct Pin {
  std::string value;
  bool io = false;
  std::string ioName;
  uint16_t ioDirection = 0;
  uint32_t ioPartner = 0;   // the container pin it faces (0: none)
  int16_t index = -1;       // the pin's place in its type's list (-1: its position)
  std::string name;         // a renamed pin (a spare the user named)
  uint16_t ioDatatype = 5;  // an IO pin's data type (5 audio, 2 MIDI)
};

struct Module {
  Module() = default;
  Module(std::string type_, std::string title_, std::vector<Pin> pins_, std::string cls_ = "CUG",
         kit::ControlSpec control_ = {})
      : type(std::move(type_)),
        title(std::move(title_)),
        pins(std::move(pins_)),
        cls(std::move(cls_)),
        control(std::move(control_)) {}
  std::string type;
  std::string title;
  std::vector<Pin> pins;
  std::string cls = "CUG";   // the document class the stream names
  kit::ControlSpec control;  // panel controls
  // Writes what the class stores behind the module part (none for CUG).
  std::function<void(kit::ProjectStreamWriter&)> tail = nullptr;
};

struct Wire {
  size_t fromModule, fromPin, toModule, toPin;
};

class GraphWriter {
public:
  GraphWriter(kit::ProjectStreamWriter& w, const std::vector<Module>& modules, const std::vector<Wire>& wires)
      : w_(w), modules_(modules), wires_(wires) {}

  // Writes every module in order; returns the wires' indexes in the order
  // they were written.
  std::vector<uint32_t> WriteModules() {
    for (size_t m = 0; m < modules_.size(); ++m) {
      const Module& mod = modules_[m];
      kit::ModuleSpec spec;
      spec.cls = mod.cls;
      spec.typeId = mod.type;
      spec.title = mod.title;
      spec.control = mod.control;
      const int32_t x = static_cast<int32_t>(m) * 60;
      const int32_t rect[4] = {x, 0, x + 40, 40};
      std::copy(std::begin(rect), std::end(rect), spec.rect);
      w_.BeginModule(spec);
      w_.Count(static_cast<uint32_t>(mod.pins.size()));
      for (size_t p = 0; p < mod.pins.size(); ++p) {
        auto it = pinIndex_.find({m, p});
        if (it != pinIndex_.end()) {
          w_.Ref(it->second);
        } else {
          WritePin(m, p);
        }
      }
      w_.EndModule(spec);
      if (mod.tail) mod.tail(w_);
    }
    return written_;
  }

private:
  // Writes pin p of module m in full, with every wire that ends at it; a
  // wire not written yet is written there, with the pin at its other end
  // when that is new too (so modules may come in any order).
  uint32_t WritePin(size_t m, size_t p) {
    const Pin& pin = modules_[m].pins[p];
    const bool named = !pin.io && !pin.name.empty();
    const uint32_t self = pin.io  ? w_.NewObject("CPlugIO2", 1)
                          : named ? w_.NewObject("CPlugNameable", 1)
                                  : w_.NewObject("CPlug2", 2);
    pinIndex_[{m, p}] = self;
    w_.I16(pin.io ? 0 : static_cast<int16_t>(pin.index >= 0 ? pin.index : static_cast<int16_t>(p)));
    w_.Text(pin.io ? "" : pin.value);
    std::vector<size_t> mine;
    for (size_t i = 0; i < wires_.size(); ++i) {
      const Wire& wire = wires_[i];
      if ((wire.fromModule == m && wire.fromPin == p) || (wire.toModule == m && wire.toPin == p)) mine.push_back(i);
    }
    w_.Count(static_cast<uint32_t>(mine.size()));
    for (size_t i : mine) {
      auto it = wireIndex_.find(i);
      if (it != wireIndex_.end())
        w_.Ref(it->second);
      else
        WriteWire(i);
    }
    if (named) w_.Text(pin.name);
    if (pin.io) {
      w_.Text(pin.ioName);
      w_.U16(pin.ioDirection);
      if (pin.ioPartner)
        w_.Ref(pin.ioPartner);
      else
        w_.Null();
      w_.U16(pin.ioDatatype);
    }
    return self;
  }

  // A wire: its name, its source pin and its destination pin.
  void WriteWire(size_t i) {
    const uint32_t index = w_.NewObject("CLine2", 1);
    wireIndex_[i] = index;
    written_.push_back(index);
    w_.Text("Line");
    for (auto end :
         {std::pair{wires_[i].fromModule, wires_[i].fromPin}, std::pair{wires_[i].toModule, wires_[i].toPin}}) {
      auto it = pinIndex_.find(end);
      if (it != pinIndex_.end())
        w_.Ref(it->second);
      else
        WritePin(end.first, end.second);
    }
  }

  kit::ProjectStreamWriter& w_;
  const std::vector<Module>& modules_;
  const std::vector<Wire>& wires_;
  std::map<std::pair<size_t, size_t>, uint32_t> pinIndex_;
  std::map<size_t, uint32_t> wireIndex_;
  std::vector<uint32_t> written_;
};

inline std::vector<Pin> Values(std::initializer_list<const char*> values) {
  std::vector<Pin> pins;
  for (const char* v : values) {
    Pin pin;
    pin.value = v;
    pins.push_back(pin);
  }
  return pins;
}

// A "Slider" panel control: an appearance (3 knob, 1 vertical slider...),
// range Lo..Hi volts, one stored value for every program, at the given
// panel rectangle.
inline Module Slider(const char* title, double value, const char* lo, const char* hi, const int32_t (&rect)[4],
                     const char* appearance = "3") {
  // Channel, MIDI In, MIDI Out, MIDI Controller ID, Ignore Program Change,
  // MIDI NRPN, Signal Out, Lo Value, Hi Value, Appearance, Show Readout,
  // Show Title On Panel.
  Module m{
      "Slider", title, Values({"-1", "0", "", "-1", "0", "0", "", lo, hi, appearance, "1", "1"}), "Ctl_Slider", {}};
  m.control.present = true;
  m.control.valueType = 3;
  m.control.doubles = {value};
  std::copy(std::begin(rect), std::end(rect), m.control.panelRect);
  return m;
}

}  // namespace synth_detail

// What a StereoProject may add: the project flags (1 instrument, 2 stereo
// outputs), the editor size, names of the programs (the top module's patch
// memory: give them with a "Patch Select" among the modules) and a MIDI
// output pin "MIDI Out" on the top module.
struct StereoExtras {
  int32_t projectFlags = 2;
  int32_t editorWidth = 400, editorHeight = 300;
  std::vector<std::string> programNames;
  bool midiOutput = false;
};

// A project whose top module ("Container", two audio outputs "Left Out"
// and "Right Out") holds the given modules and an "IO Mod" after them: a
// wire to module index modules.size() reaches the IO module, pin 0 the
// left output and pin 1 the right one (pin 2 the MIDI output when there
// is one). A polyphony text is stored as the top module's "Polyphony" pin
// (null: the pin is not stored).
inline std::vector<uint8_t> StereoProject(const std::string& uniqueId, const std::string& title,
                                          std::vector<synth_detail::Module> modules,
                                          const std::vector<synth_detail::Wire>& wires, int32_t programs = 1,
                                          const std::vector<kit::SkinSpec>& skins = {}, const char* polyphony = nullptr,
                                          const StereoExtras& extras = {}) {
  using namespace synth_detail;
  kit::ProjectStreamWriter w(95710);
  w.SetEditorSize(extras.editorWidth, extras.editorHeight);
  w.ProjectHeader(uniqueId, false, extras.projectFlags, programs, skins);

  auto outputPin = [&w](const char* name) { return w.WriteIoPin(name, 1, 0, 5, [&w](uint32_t) { w.Count(0); }); };

  // Root container, then the top module with its output pins.
  w.BeginContainer("Main");
  w.BeginChildren(1);
  kit::ModuleSpec top;
  top.cls = "CContainer";
  top.typeId = "Container";
  top.title = title;
  w.BeginModule(top);
  w.Count((polyphony ? 3 : 2) + (extras.midiOutput ? 1 : 0));
  const uint32_t leftOut = outputPin("Left Out");
  const uint32_t rightOut = outputPin("Right Out");
  const uint32_t midiOut = extras.midiOutput ? w.WriteIoPin("MIDI Out", 1, 0, 2, [&w](uint32_t) { w.Count(0); }) : 0;
  if (polyphony) {
    // The container's "Polyphony": its second pin.
    w.NewObject("CPlug2", 2);
    w.I16(1);
    w.Text(polyphony);
    w.Count(0);
  }
  w.EndModule(top);
  if (extras.programNames.empty()) {
    w.BeginChildren(static_cast<uint32_t>(modules.size() + 1));
  } else {
    // The top module's patch memory (the programs of a container holding
    // "Patch Select"): the current program, the named programs and no
    // patch parameters; then the child count (older versions only).
    w.NewObject("CPatchManager", 1);
    w.I32(0);
    w.I32(static_cast<int32_t>(extras.programNames.size()));
    for (size_t i = 0; i < extras.programNames.size(); ++i) {
      w.I32(static_cast<int32_t>(i));
      w.Text(extras.programNames[i]);
    }
    w.I32(-1);
    if (w.Version() < 95321) w.I32(static_cast<int32_t>(modules.size() + 1));
  }

  auto ioPin = [](const char* name, uint16_t direction, uint32_t partner) {
    Pin pin;
    pin.io = true;
    pin.ioName = name;
    pin.ioDirection = direction;
    pin.ioPartner = partner;
    return pin;
  };
  std::vector<Pin> io = {ioPin("Left Out", 0, leftOut), ioPin("Right Out", 0, rightOut)};
  if (extras.midiOutput) {
    io.push_back(ioPin("MIDI Out", 0, midiOut));
    io.back().ioDatatype = 2;
  }
  io.push_back(ioPin("Spare", 2, 0));
  modules.push_back({"IO Mod", "IO", io});
  GraphWriter graph(w, modules, wires);
  for (uint32_t wire : graph.WriteModules()) w.Ref(wire);
  w.EndChildren();
  w.ContainerTail();

  w.EndChildren();
  w.ContainerTail();
  return w.Bytes();
}

inline std::vector<uint8_t> SynthProject(const SynthSpec& spec = {}) {
  using namespace synth_detail;
  enum { kSaw, kLfo, kFilter, kDelay, kCutoff, kAmp, kVolume, kIo };
  // A knob and a vertical slider side by side at the panel's top left.
  const int32_t cutoffRect[4] = {20, 20, 80, 100};
  const int32_t volumeRect[4] = {100, 20, 150, 200};
  // Oscillator pins: Pitch, Pulse Width, Waveform, Audio Out, Sync,
  // Phase Mod, Freq Scale, PM Depth, Smooth Peaks, Sync X-Fade.
  // SV Filter: Signal, Pitch, Resonance, Low Pass, Hi Pass, Band Pass,
  // Band Reject, Freq Scale. Delay2: Signal In, Modulation, Signal Out,
  // Delay Time (secs), Interpolate Output, Feedback.
  std::vector<Module> modules = {
      {"Oscillator", "Saw", Values({spec.sawPitch.c_str(), "5", "1", "0", "0", "0", "0", "5", "1", "1"})},
      {"Oscillator", "LFO", Values({spec.lfoPitch.c_str(), "5", "0", "0", "0", "0", "1", "5", "1", "1"})},
      {"SV Filter", "Filter", Values({"0", "5", spec.resonance.c_str(), "0", "0", "0", "0", "0"})},
      {"Delay2", "Echo", Values({"", "10", "", spec.delaySeconds.c_str(), "0", spec.feedback.c_str()})},
      Slider("Cutoff", 0.0, "0", "10", cutoffRect),
      // VCA: Signal, Volume, Output, Response Curve (2 = linear).
      {"VCA", "Amp", Values({"0", "8", "", "2"})},
      Slider("Volume", 10.0, "0", "10", volumeRect, "1"),
  };
  const std::vector<Wire> wires = {
      {kSaw, 3, kFilter, 0},     // saw -> Signal
      {kLfo, 3, kFilter, 1},     // LFO -> Pitch
      {kCutoff, 6, kFilter, 1},  // cutoff slider -> Pitch
      {kFilter, 3, kAmp, 0},     // Low Pass -> VCA Signal
      {kVolume, 6, kAmp, 1},     // volume slider -> VCA Volume
      {kAmp, 2, kIo, 0},         // VCA Output -> Left Out
      {kAmp, 2, kDelay, 0},      // VCA Output -> Signal In
      {kDelay, 2, kIo, 1},       // Signal Out -> Right Out
  };
  return StereoProject(spec.uniqueId, spec.title, std::move(modules), wires);
}

}  // namespace tw::test
