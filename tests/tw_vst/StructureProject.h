// Projects whose structure is given in code, one module of any registered
// type at a time: the modules' pins (any pin index, any value text, in any
// order, repeated or left out), wires between any two pins of a container,
// sub-containers nested to any depth, written through the kit's stream
// writer into the pass-through project's top module (so the plug-in has its
// audio and MIDI pins). Each module is written in its type's own document
// class with that class's fields after the module part (control values,
// panel rectangles, sequencer patterns ...), found by making one document
// object of the type. The table test over every module type and the
// structure fuzz target build their projects here.
//
// Needs the module registry filled (the plug-in's application does it; a
// DocPlugin made once is enough).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/registry/ModuleRegistry.h"
#include "modules/hosting/Ctl_VST_Plugin.h"
#include "modules/sequencer/SequencerDocuments.h"
#include "project/CUG.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CControl.h"
#include "project/app/doc/CPlugin.h"
#include "project/app/doc/panel/CTabBox.h"
#include "project/app/doc/CUG2.h"
#include "project/app/doc/panel/ControlGroupOb.h"
#include "project/app/doc/panel/ControlOb.h"
#include "project/app/doc/Ctl_SelfDrawing.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/tw_vst/PassThroughProject.h"

namespace tw::test {

// How a module of a type is stored: its document class and what that
// class writes after the module part.
struct ModuleForm {
  enum Tail { kNone, kPanelRect, kControlOb, kControlGroup, kControl, kSequencer, kTabBox, kVstPlugin };
  bool writable = false;  // false: the type is not stored as a module with pins here
  std::string cls;
  Tail tail = kNone;
  int32_t valueType = 3;  // controls
};

inline ModuleForm FormOfType(const std::string& typeId) {
  static std::map<std::string, ModuleForm> cache;
  if (auto it = cache.find(typeId); it != cache.end()) return it->second;
  ModuleForm form;
  Module_Info* info = ModuleRegistry::Instance().GetModuleInfo(CString(typeId.c_str()));
  std::unique_ptr<CDocOb> doc(info && info->IsAvailable() ? info->CreateDocumentObject() : nullptr);
  auto* module = dynamic_cast<CUG*>(doc.get());
  // Containers are written as containers; add-on modules need their
  // library; the other document objects have no pins.
  if (module && !dynamic_cast<CContainer*>(module) && !dynamic_cast<CPlugin*>(module)) {
    form.writable = true;
    form.cls = doc->GetRuntimeClass()->m_lpszClassName;
    if (dynamic_cast<control_group_ob*>(module)) {
      form.tail = ModuleForm::kControlGroup;
    } else if (dynamic_cast<control_ob_base*>(module)) {
      form.tail = ModuleForm::kControlOb;
    } else if (dynamic_cast<CPattSeq*>(module)) {
      form.tail = ModuleForm::kSequencer;
    } else if (auto* control = dynamic_cast<CControl*>(module)) {
      form.tail = ModuleForm::kControl;
      form.valueType = control->GetValueType();
    } else if (dynamic_cast<Ctl_VST_Plugin*>(module)) {
      form.tail = ModuleForm::kVstPlugin;
    } else if (dynamic_cast<CTabBox*>(module)) {
      form.tail = ModuleForm::kTabBox;
    } else if (dynamic_cast<Ctl_SelfDrawing2*>(module) || dynamic_cast<CUG2*>(module)) {
      form.tail = ModuleForm::kPanelRect;
    }
    if (auto* seq = dynamic_cast<CPattSeq*>(module)) form.valueType = seq->GetValueType();
  }
  cache[typeId] = form;
  return form;
}

struct StructurePin {
  int16_t index = 0;
  std::string value;
};

struct StructureModule {
  std::string typeId;
  std::vector<StructurePin> pins;
  bool disabled = false;
  int32_t panelRect[4] = {0, 0, 40, 40};
  std::vector<double> controlValues;  // double-valued controls
};

inline StructureModule ModuleOf(std::string typeId, std::vector<StructurePin> pins) {
  StructureModule m;
  m.typeId = std::move(typeId);
  m.pins = std::move(pins);
  return m;
}

// A wire from pin `fromPin` (place in the module's pin list) of module
// `from` to pin `toPin` of module `to`, both modules of the same container
// (places in its module list). Direction is whatever the pins make of it.
struct StructureWire {
  size_t from = 0, fromPin = 0, to = 0, toPin = 0;
};

struct StructureContainer {
  std::string title = "Sub";
  std::vector<StructureModule> modules;
  std::vector<StructureWire> wires;
  std::vector<StructureContainer> containers;
  // Value texts of the container's own table pins (index, value), such as
  // its polyphony; none by default.
  std::vector<StructurePin> pins;
};

namespace detail {

class StructureWriter {
public:
  explicit StructureWriter(kit::ProjectStreamWriter& w) : m_w(w) {}

  // Writes the modules and sub-containers of c as children of the
  // container being written; returns the wires to list after them.
  std::vector<uint32_t> Children(const StructureContainer& c) {
    Books books(c);
    for (size_t m = 0; m < c.modules.size(); ++m) Module(books, m);
    for (const StructureContainer& sub : c.containers) Container(sub);
    std::vector<uint32_t> wires;
    for (uint32_t id : books.wireIds)
      if (id) wires.push_back(id);
    return wires;
  }

private:
  struct Books {
    explicit Books(const StructureContainer& c) : c(c), wireIds(c.wires.size(), 0) {
      for (const StructureModule& m : c.modules) pinIds.emplace_back(m.pins.size(), 0);
    }
    const StructureContainer& c;
    std::vector<std::vector<uint32_t>> pinIds;
    std::vector<uint32_t> wireIds;
  };

  bool ValidEnd(const Books& b, size_t module, size_t pin) const {
    return module < b.c.modules.size() && pin < b.c.modules[module].pins.size();
  }

  // A pin in full the first time it is met (in its module's list or at
  // the end of a wire), a back-reference after.
  void Pin(Books& b, size_t module, size_t pin) {
    if (uint32_t id = b.pinIds[module][pin]) {
      m_w.Ref(id);
      return;
    }
    const StructurePin& p = b.c.modules[module].pins[pin];
    b.pinIds[module][pin] = m_w.NewObject("CPlug2", 2);
    m_w.I16(p.index);
    m_w.Text(p.value);
    std::vector<size_t> mine;
    for (size_t i = 0; i < b.c.wires.size(); ++i) {
      const StructureWire& wire = b.c.wires[i];
      if (!ValidEnd(b, wire.from, wire.fromPin) || !ValidEnd(b, wire.to, wire.toPin)) continue;
      if ((wire.from == module && wire.fromPin == pin) || (wire.to == module && wire.toPin == pin)) mine.push_back(i);
    }
    m_w.Count(static_cast<uint32_t>(mine.size()));
    for (size_t i : mine) {
      if (b.wireIds[i]) {
        m_w.Ref(b.wireIds[i]);
        continue;
      }
      const StructureWire& wire = b.c.wires[i];
      b.wireIds[i] = m_w.NewObject("CLine2", 1);
      m_w.Text("Line");
      Pin(b, wire.from, wire.fromPin);
      Pin(b, wire.to, wire.toPin);
    }
  }

  // An integer control's stored value: the extreme values a structure may
  // carry (±1e300, NaN) held to what the field takes.
  static int32_t HeldToInt32(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
  }

  void Module(Books& b, size_t index) {
    const StructureModule& m = b.c.modules[index];
    const ModuleForm form = FormOfType(m.typeId);
    kit::ModuleSpec spec;
    spec.cls = form.writable ? form.cls : "CUG";
    spec.typeId = m.typeId;
    spec.title = m.typeId;
    spec.disabled = m.disabled ? 1 : 0;
    std::copy(std::begin(m.panelRect), std::end(m.panelRect), spec.panelRect);
    if (form.tail == ModuleForm::kControl || form.tail == ModuleForm::kSequencer) {
      spec.control.present = true;
      spec.control.valueType = form.valueType;
      if (form.valueType == 3) spec.control.doubles = m.controlValues;
      if (form.valueType == 0)
        for (double v : m.controlValues) spec.control.ints.push_back(HeldToInt32(v));
      std::copy(std::begin(m.panelRect), std::end(m.panelRect), spec.control.panelRect);
    }
    if (form.tail == ModuleForm::kSequencer) {
      spec.sequencer.present = true;
      spec.sequencer.drum = form.cls == "CDrumSeq";
      spec.sequencer.defaultSteps = 4;
    }
    m_w.BeginModule(spec);
    m_w.Count(static_cast<uint32_t>(m.pins.size()));
    for (size_t p = 0; p < m.pins.size(); ++p) Pin(b, index, p);
    m_w.EndModule(spec);
    switch (form.tail) {
      case ModuleForm::kPanelRect:
        if (form.cls != "CUG2")  // the kit writes CUG2's itself
          for (int32_t v : m.panelRect) m_w.I32(v);
        break;
      case ModuleForm::kControlGroup:
        m_w.Null();
        for (int32_t v : m.panelRect) m_w.I32(v);
        m_w.Null();
        break;
      case ModuleForm::kControlOb:
        if (form.cls == "control_ob_base") {
          m_w.Null();
          for (int32_t v : m.panelRect) m_w.I32(v);
        }
        break;
      case ModuleForm::kTabBox:
        m_w.Null();
        for (int i = 0; i < 2; ++i)
          for (int32_t v : m.panelRect) m_w.I32(v);
        m_w.Null();
        break;
      case ModuleForm::kVstPlugin: m_w.VstPluginFields(kit::VstPluginSpec{}); break;
      default: break;
    }
  }

  void Container(const StructureContainer& c) {
    m_w.NewObject("CContainer", 1);
    m_w.DocObPart("Container", -1);
    m_w.Count(static_cast<uint32_t>(c.pins.size()));
    for (const StructurePin& p : c.pins) {
      m_w.NewObject("CPlug2", 2);
      m_w.I16(p.index);
      m_w.Text(p.value);
      m_w.Count(0);
    }
    m_w.Text(c.title);
    m_w.I16(0);
    for (int32_t r : {0, 0, 40, 40}) m_w.I32(r);
    m_w.Null();  // no patch memory of its own
    const std::vector<uint32_t> wires = Children(c);
    for (uint32_t id : wires) m_w.Ref(id);
    m_w.Null();
    m_w.ContainerTail();
  }

  kit::ProjectStreamWriter& m_w;
};

}  // namespace detail

// The pass-through project with the structure's modules, wires and
// sub-containers added to its top module.
inline std::vector<uint8_t> StructureProject(const StructureContainer& top) {
  PassThroughSpec spec;
  spec.moreModules = [&top](kit::ProjectStreamWriter& w) { return detail::StructureWriter(w).Children(top); };
  return PassThroughProject(spec);
}

// The pins of a module of the type as its table has them: index i with
// the table's default value.
inline std::vector<StructurePin> TablePins(const std::string& typeId) {
  std::vector<StructurePin> pins;
  if (Module_Info* info = ModuleRegistry::Instance().GetModuleInfo(CString(typeId.c_str())))
    for (int i = 0; i < info->GetPlugCount(); ++i)
      pins.push_back({static_cast<int16_t>(i), info->GetPlug(i)->defaultText});
  return pins;
}

}  // namespace tw::test
