// A pass-through project as a stream: the root holds one container whose
// audio inputs (left, right) and MIDI input are wired inside, through its
// IO module, straight to its outputs of the same kind. Written the way a
// saved project is: the container's pins first, then the IO module whose
// pins link to them, each inside wire written inline in its source pin's
// wire list (with its destination pin), the container listing the wires
// after its modules.
//
// The root may bring its patch memory (the top module's programs) with
// patch parameters that belong to no pin (their values live in the memory
// alone; a float one has the range 0..10).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/kit/ProjectStreamWriter.h"

namespace tw::test {

struct PatchParameterSpec {
  int32_t id = 0;
  std::string name;
  int32_t kind = 6;  // document persistence id: 6 float, 0 list, 1 text
  // Patch i holds values[min(i, size - 1)] (texts: the number as text).
  std::vector<double> values = {0.0};
  bool hidden = false;
};

// A panel group box in the top module.
struct PanelBoxSpec {
  std::string title;
  int32_t rect[4] = {0, 0, 0, 0};
};

// A "Slider" panel control (knob, 0..10 V, its title shown) in the top
// module, written after the group boxes.
struct PanelSliderSpec {
  std::string title;
  int32_t rect[4] = {0, 0, 0, 0};
  double value = 5.0;
};

struct PassThroughSpec {
  std::string uniqueId = "TwPt";
  std::string title = "Thru";
  int32_t projectFlags = 2;  // outputs pair as stereo
  bool mono = false;
  int32_t programs = 1;
  std::vector<PatchParameterSpec> patchParameters;  // none: the root brings no patch memory
  std::vector<kit::SkinSpec> skins;                 // skins stored in the project
  int32_t editorWidth = 400, editorHeight = 300;
  std::string aboutText;
  std::vector<PanelBoxSpec> panelBoxes;  // after the IO module
  std::vector<PanelSliderSpec> sliders;  // after the group boxes
  // Titles of "Group" modules (plain modules without pins that the panel
  // shows as a titled frame at its origin), after the sliders.
  std::vector<std::string> panelModules;
  // Writes further modules of the top module after the sliders and returns
  // the wires they hold (written inline, listed by the container).
  std::function<std::vector<uint32_t>(kit::ProjectStreamWriter&)> moreModules;
};

inline std::vector<uint8_t> PassThroughProject(const PassThroughSpec& spec = {}) {
  constexpr int32_t v = 95710;
  kit::ProjectStreamWriter w(v);
  // Header: no embedded files, the plug-in's id, mono flag, editor size,
  // project flags and program count, the skins.
  w.SetEditorSize(spec.editorWidth, spec.editorHeight);
  w.SetAboutText(spec.aboutText);
  w.ProjectHeader(spec.uniqueId, spec.mono, spec.projectFlags, spec.programs, spec.skins);

  auto beginContainer = [&w](const std::string& title) {
    w.NewObject("CContainer", 1), w.Text("Container"), (void)title;
  };
  auto moduleTail = [&w](const std::string& title) {
    w.Text(title);
    w.I16(0);
    for (int32_t r : {0, 0, 40, 40}) w.I32(r);
  };
  auto containerTail = [&w]() {
    for (int i = 0; i < 4; ++i) w.I32(0);
    for (int32_t r : {30, 30, 530, 330, 0, 0, 500, 400}) w.I32(r);
    for (int i = 0; i < 4; ++i) w.I32(0);
    w.I32(0x100);
    w.Text("default");
    w.U8(0);
  };
  // One IO pin; wireBody writes the pin's wire list entries (count first).
  auto ioPin = [&w](const std::string& name, uint16_t direction, uint32_t partner, uint16_t datatype,
                    const std::function<void(uint32_t)>& wires) {
    return w.WriteIoPin(name, direction, partner, datatype, wires);
  };
  auto noWires = [&w](uint32_t) { w.Count(0); };

  struct Channel {
    const char* in;
    const char* out;
    uint16_t datatype;
  };
  const Channel channels[] = {{"Left In", "Left Out", 5}, {"Right In", "Right Out", 5}, {"MIDI In", "MIDI Out", 2}};

  // Root container.
  beginContainer("Main");
  w.Count(0);
  moduleTail("Main");
  if (spec.patchParameters.empty()) {
    w.Null();  // the root makes its own patch memory
  } else {
    w.NewObject("CPatchManager", 1);
    w.I32(0);  // current patch
    w.I32(0);  // no named patches
    for (const PatchParameterSpec& p : spec.patchParameters) {
      w.I32(p.kind);
      w.I32(p.id);
      w.Null();  // no pin
      w.Text(p.name);
      w.U8(0);    // follows program changes
      w.I32(-1);  // no MIDI controller
      w.U8(p.hidden ? 1 : 0);
      w.I32(p.kind);
      w.I32(128);
      for (size_t i = 0; i < 128; ++i) {
        const double v = p.values[std::min(i, p.values.size() - 1)];
        if (p.kind == 6) {
          const float f = static_cast<float>(v);
          uint32_t bits;
          std::memcpy(&bits, &f, 4);
          w.U32(bits);
        } else if (p.kind == 0) {
          w.I16(static_cast<int16_t>(v));
        } else {
          w.Text(std::to_string(static_cast<int>(v)));
        }
      }
    }
    w.I32(-1);
  }
  {
    // The top module: its pins, inputs then outputs.
    beginContainer(spec.title);
    w.Count(6);
    std::vector<uint32_t> ins, outs;
    for (const Channel& c : channels) ins.push_back(ioPin(c.in, 0, 0, c.datatype, noWires));
    for (const Channel& c : channels) outs.push_back(ioPin(c.out, 1, 0, c.datatype, noWires));
    moduleTail(spec.title);
    w.Null();  // no patch memory of its own

    // The IO module: per channel the pin facing the container's input
    // (a source inside) carries the wire to the pin facing the output.
    std::vector<uint32_t> wires;
    w.NewObject("CUG", 1);
    w.Text("IO Mod");
    w.Count(7);
    std::vector<uint32_t> sinks;
    for (size_t i = 0; i < 3; ++i) {
      ioPin(channels[i].in, 1, ins[i], channels[i].datatype, [&](uint32_t self) {
        w.Count(1);
        wires.push_back(w.NewObject("CLine2", 1));
        w.Text("Line");
        w.Ref(self);
        const uint32_t wire = wires.back();
        sinks.push_back(ioPin(channels[i].out, 0, outs[i], channels[i].datatype, [&](uint32_t) {
          w.Count(1);
          w.Ref(wire);
        }));
      });
      w.Ref(sinks.back());
    }
    ioPin("Spare", 2, 0, 5, noWires);
    moduleTail("IO");
    for (const PanelBoxSpec& box : spec.panelBoxes) w.WritePanelBox2(box.title, box.rect);
    for (const PanelSliderSpec& slider : spec.sliders) {
      kit::ModuleSpec m;
      m.cls = "Ctl_Slider";
      m.typeId = "Slider";
      m.title = slider.title;
      m.control.present = true;
      m.control.doubles = {slider.value};
      std::copy(std::begin(slider.rect), std::end(slider.rect), m.control.panelRect);
      // Channel, MIDI In, MIDI Out, MIDI Controller ID, Ignore Program
      // Change, MIDI NRPN, Signal Out, Lo Value, Hi Value, Appearance,
      // Show Readout, Show Title On Panel; none wired.
      const char* values[] = {"-1", "0", "", "-1", "0", "0", "", "0", "10", "3", "1", "1"};
      w.BeginModule(m);
      w.Count(12);
      for (int16_t i = 0; i < 12; ++i) {
        w.NewObject("CPlug2", 2);
        w.I16(i);
        w.Text(values[i]);
        w.Count(0);
      }
      w.EndModule(m);
    }
    for (const std::string& title : spec.panelModules) {
      kit::ModuleSpec m;
      m.typeId = "Group";
      m.title = title;
      w.WriteModule(m);
    }
    if (spec.moreModules)
      for (uint32_t wire : spec.moreModules(w)) wires.push_back(wire);
    for (uint32_t wire : wires) w.Ref(wire);
    w.Null();
    containerTail();
  }
  w.Null();
  containerTail();
  return w.Bytes();
}

}  // namespace tw::test
