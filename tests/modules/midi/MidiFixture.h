// Small modules for MIDI module tests: a source the test sends MIDI from,
// and a sink that records every message the moment it is queued (its time
// and message), so sample positions can be checked without rendering.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/DocumentLink.h"
#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_base.h"
#include "modules/display/ConsoleLineRing.h"
#include "modules/display/DisplaySources.h"

namespace tw::test {

class MidiSource : public ug_base {
public:
  ug_base* Create() override { return new MidiSource; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&out, DR_OUT, DT_MIDI, "MIDI Out"));
  }
  midi_output out;
};

class MidiSink : public ug_base {
public:
  ug_base* Create() override { return new MidiSink; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&in, DR_IN, DT_MIDI, "MIDI In", "0"));
  }
  void QueueMidiEvent(uint32_t time, int32_t message, UPlug*) override { got.push_back({time, message}); }
  midi_input in;
  struct Msg {
    uint32_t time;
    int32_t message;
    bool operator==(const Msg&) const = default;
  };
  std::vector<Msg> got;
  // The messages whose status is `status` (all when 0), in arrival order.
  std::vector<Msg> With(int status) const {
    std::vector<Msg> out;
    for (const Msg& m : got)
      if (status == 0 || (m.message & 0xFF) == status) out.push_back(m);
    return out;
  }
};

}  // namespace tw::test

namespace tw::test {

// Records every sample of its input with its clock, whenever it runs (it
// never sleeps), so a test can read the value at any sample.
class Probe : public ug_base {
public:
  Probe() { SET_PROCESS_FUNC(&Probe::Run); }
  ug_base* Create() override { return new Probe; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0"));
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) samples.push_back({m_clock + uint32_t(i), in[pos + i]});
  }
  // The value at sample t (NaN when the probe did not run then).
  float At(uint32_t t) const {
    for (auto it = samples.rbegin(); it != samples.rend(); ++it)
      if (it->first == t) return it->second;
    return __builtin_nanf("");
  }
  float* in = nullptr;
  std::vector<std::pair<uint32_t, float>> samples;
};

// The console twin of a test: a document that offers its line ring.
struct ConsoleTwin : tw::IDspDocument, tw::IConsoleDocument {
  int GetPinCount() const override { return 0; }
  tw::DocPin GetPin(int) const override { return {}; }
  int32_t GetMessageHandle() const override { return 0; }
  std::string GetTitle() const override { return "Monitor"; }
  bool PlugsFromModule() const override { return true; }
  TwAudioMaster* GetAudioMaster() override { return nullptr; }
  tw::ConsoleLineRing* GetConsoleLines() override { return &lines; }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    std::string s;
    while (lines.Take(s)) out.push_back(s);
    return out;
  }
  tw::ConsoleLineRing lines;
};

}  // namespace tw::test
