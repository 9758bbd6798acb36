// Fixtures for add-on host tests: an application with a DSP-to-UI queue,
// a source module that changes its outputs at chosen samples, and a graph
// that holds add-on wrappers made by their type records.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/addon/AddOnHost.h"
#include "engine/addon/Module_Info_Plugin.h"
#include "engine/master/SampleClock.h"
#include "engine/addon/ug_plugin.h"
#include "platform/win/MessageSink.h"
#include "tests/engine/EngineFixture.h"
#include "tests/kit/BuiltPlugins.h"

namespace tw::test {

inline std::string AddOnPath(const std::string& file) { return BuiltPlugin(file); }

class AddOnApp : public TestApp, public IAddOnHostApp {
public:
  lock_free_fifo* GetDspToUiQueue() override { return &dspToUi; }
  std::string MakeFullPath(const std::string& name, const std::string& ext) override {
    return "/snd/" + name + (ext.empty() || name.find('.') != std::string::npos ? "" : "." + ext);
  }
  // The next DSP-to-UI message as (handle, id, body after the id).
  bool NextMessage(int32_t& handle, int32_t& id, std::vector<uint8_t>& rest) {
    const uint8_t* body = nullptr;
    int length = 0;
    if (!dspToUi.ReadMessage(body, length) || length < 8) return false;
    my_msg_que_input_stream in(body, length);
    handle = in.ReadInt32();
    id = in.ReadInt32();
    rest.assign(body + 8, body + length);
    return true;
  }
  lock_free_fifo dspToUi{10000, false};
};

// Outputs: 0 audio (a constant), 1 bool, 2 float, 3 list, 4 text, 5 MIDI.
// Each scheduled change is applied at its sample and sent as ST_STATIC (a
// MIDI change sends its message instead).
class Stepper : public ug_base {
public:
  enum { kAudio, kBool, kFloat, kList, kText, kMidi };
  struct Change {
    uint32_t time;
    int plug;
    float value;
    std::string text;
  };
  Stepper() { SET_PROCESS_FUNC(&Stepper::Run); }
  ug_base* Create() override { return new Stepper; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&audio, DR_OUT, "Audio", "0"));
    l.push_back(InterfaceObject::Var(&flag, DR_OUT, DT_BOOL, "Bool"));
    l.push_back(InterfaceObject::Var(&number, DR_OUT, DT_FLOAT, "Float"));
    l.push_back(InterfaceObject::Var(&choice, DR_OUT, DT_LIST, "List"));
    l.push_back(InterfaceObject::Var(&text, DR_OUT, DT_TEXT, "Text"));
    l.push_back(InterfaceObject::Var(&midi, DR_OUT, DT_MIDI, "MIDI"));
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) audio[pos + i] = audioValue;
    const uint32_t start = m_clock;
    for (const Change& c : changes) {
      if (tw::ClockBefore(c.time, start) || !tw::ClockBefore(c.time, start + static_cast<uint32_t>(n))) continue;
      switch (c.plug) {
        case kAudio:
          audioValue = c.value;
          for (int i = static_cast<int>(c.time - start); i < n; ++i) audio[pos + i] = c.value;
          break;
        case kBool: flag = c.value != 0.0f; break;
        case kFloat: number = c.value; break;
        case kList: choice = static_cast<int16_t>(c.value); break;
        case kText: text = c.text; break;
        case kMidi: midi.Send(c.time, static_cast<int32_t>(c.value)); continue;
        default: continue;
      }
      plugs[static_cast<size_t>(c.plug)]->TransmitState(c.time, ST_STATIC);
    }
  }
  float* audio = nullptr;
  float audioValue = 0.0f;
  bool flag = false;
  float number = 0.0f;
  int16_t choice = 0;
  std::string text;
  midi_output midi;
  std::vector<Change> changes;
};

// A graph with add-on wrappers; the type records outlive the graph.
struct AddOnGraph {
  explicit AddOnGraph(int block = 64) : graph(block) {
    graph.master = std::make_unique<TwAudioMaster>(&app);
    graph.top = std::make_unique<ug_container>();
    graph.top->SetAudioMaster(graph.master.get());
  }
  ~AddOnGraph() {
    graph.top.reset();
    graph.master.reset();
  }
  // A wrapper of the module, or null when none can be made.
  ug_plugin* AddAddOn(Module_Info_Plugin& type) {
    ug_base* m = type.CreateDspObject();
    if (!m) return nullptr;
    m->SetAudioMaster(graph.master.get());
    m->CreatePlugsFromDescriptions();
    graph.top->AddModule(m);
    m->AllocateAudioBuffers();
    return static_cast<ug_plugin*>(m);
  }
  template <class T>
  T* Add() {
    return graph.Add<T>();
  }
  static void Connect(ug_base* from, int out, ug_base* to, int in) {
    ug_base::ConnectPlugs(from->GetPlug(out), to->GetPlug(in));
  }
  void Start() { graph.Start(); }
  void Run(int samples) { graph.master->ProcessSamples(samples); }
  TwAudioMaster* Master() { return graph.master.get(); }

  AddOnApp app;
  Graph graph;
};

}  // namespace tw::test
