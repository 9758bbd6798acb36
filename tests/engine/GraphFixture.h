// A DSP graph built in code, shared by engine tests, module tests and the
// engine benchmarks: a master over an application object of the caller's
// choice and a top container; modules added with Add() get their plugs
// from their descriptions and their buffers; Start() resolves, sorts,
// creates voices, opens and runs the graph the way the engine build does.
// Also the small modules several of them play with: an application that
// answers nothing, a note source with a pitch output, and a summing sink.
// Engine code only: no test framework, so benchmarks include it too.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/master/EngineApp.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/modules/ug_notesource.h"
#include "engine/graph/ug_container.h"

namespace tw::test {

template <class App>
struct BasicGraph {
  explicit BasicGraph(int hostBlock = 512, float rate = 44100.0f) {
    TwAudioMaster::SetBlockSize(hostBlock);
    master = std::make_unique<TwAudioMaster>(&app);
    master->SetEngineSampleRate(rate);
    top = std::make_unique<ug_container>();
    top->SetAudioMaster(master.get());
  }
  ~BasicGraph() {
    top.reset();  // the graph goes before its master
    master.reset();
  }
  BasicGraph(const BasicGraph&) = delete;
  BasicGraph& operator=(const BasicGraph&) = delete;

  // A new module of type T in container c (the top container by default).
  template <class T>
  T* Add(ug_container* c = nullptr) {
    T* m = new T;
    m->SetAudioMaster(master.get());
    m->CreatePlugsFromDescriptions();
    (c ? c : top.get())->AddModule(m);
    m->AllocateAudioBuffers();
    return m;
  }
  // Sorts and opens the graph, then marks the engine running.
  void Start(bool running = true) {
    top->ResolveIoConnections();
    top->SortModules();
    top->CreateVoices();
    master->Init(top.get());
    master->SetRunning(running);
  }

  App app;
  std::unique_ptr<TwAudioMaster> master;
  std::unique_ptr<ug_container> top;
};

// An application object with no tables and no message boxes.
class NullApp : public IEngineApp {
public:
  LookupTable* GetLookupTable(const std::string&, int32_t, LookupKind) override { return nullptr; }
  void PostMessageBox(const char*) override {}
};

// A note source whose "Pitch" output (plug 2) runs at note / 128 while a
// note is held and falls static to 0 at its release.
class Keys : public ug_notesource {
public:
  ug_base* Create() override { return new Keys; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    ug_notesource::ListPlugs(l);
    l.push_back(InterfaceObject::Audio(&pitch, DR_OUT, "Pitch", "0"));
  }
  void NoteOn(int ch, int note, int vel) override {
    ug_notesource::NoteOn(ch, note, vel);
    level = float(note) / 128.0f;
    GetPlug(2)->TransmitState(m_clock, ST_RUN);
  }
  void NoteOff(int, int, int) override {
    level = 0.0f;
    GetPlug(2)->TransmitState(m_clock, ST_STATIC);
  }
  void SubProcess(int pos, int n) override {
    for (int i = 0; i < n; ++i) pitch[pos + i] = level;
  }
  float* pitch = nullptr;
  float level = 0.0f;
};

// Sums every sample of its input, which does not take part in polyphony
// (so the voices meet in a summing module in front of it).
class Sink : public ug_base {
public:
  Sink() { SET_PROCESS_FUNC(&Sink::Run); }
  ug_base* Create() override { return new Sink; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0", IO_NO_POLYPHONY));
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) sum += in[pos + i];
  }
  float* in = nullptr;
  double sum = 0.0;
};

// A text output whose value the test sets.
class TextSource : public ug_base {
public:
  ug_base* Create() override { return new TextSource; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&text, DR_OUT, DT_TEXT, "Text"));
  }
  std::string text;
};

}  // namespace tw::test
