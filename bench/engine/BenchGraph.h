// Modules and a graph builder shared by the engine benchmarks.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "engine/MidiEvent.h"
#include "engine/TwAudioMaster.h"
#include "engine/modules/ug_generic_1_1.h"
#include "engine/modules/ug_notesource.h"
#include "engine/ug_container.h"

namespace bench {

class NullApp : public tw::IEngineApp {
public:
  tw::LookupTable* GetLookupTable(const std::string&, int32_t, tw::LookupKind) override { return nullptr; }
  void PostMessageBox(const char*) override {}
};

// A note source whose "Pitch" output runs while a note is held.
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
  void SubProcess(int pos, int n) override {
    for (int i = 0; i < n; ++i) pitch[pos + i] = level;
  }
  float* pitch = nullptr;
  float level = 0.0f;
};

// A one-pole smoother: a little real work per sample.
class Smooth : public ug_generic_1_1 {
public:
  ug_base* Create() override { return new Smooth; }
  void SubProcess(int offset, int count) override {
    float s = state;
    for (int i = 0; i < count; ++i) {
      s += 0.05f * (m_in[offset + i] - s);
      m_out[offset + i] = s;
    }
    state = s;
  }
  float state = 0.0f;
};

// A sink whose input does not take part in polyphony.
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

// A constant source: static output.
class Constant : public ug_base {
public:
  Constant() { SET_PROCESS_FUNC(&ug_base::ProcessSleep); }
  ug_base* Create() override { return new Constant; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  float* out = nullptr;
};

// A running source.
class Noise : public ug_base {
public:
  Noise() { SET_PROCESS_FUNC(&Noise::Run); }
  ug_base* Create() override { return new Noise; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  int Open() override {
    int r = ug_base::Open();
    GetPlug(0)->TransmitState(m_clock, ST_RUN);
    return r;
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      out[pos + i] = float(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
    }
  }
  float* out = nullptr;
  uint32_t seed = 1;
};

struct Engine {
  NullApp app;
  std::unique_ptr<TwAudioMaster> master;
  std::unique_ptr<ug_container> top;
  Engine(int hostBlock) {
    TwAudioMaster::SetBlockSize(hostBlock);
    TwAudioMaster::SetSampleRate(48000.0f);
    master = std::make_unique<TwAudioMaster>(&app);
    top = std::make_unique<ug_container>();
    top->SetAudioMaster(master.get());
  }
  ~Engine() {
    top.reset();
    master.reset();
  }
  template <class T>
  T* Add() {
    T* x = new T;
    x->SetAudioMaster(master.get());
    x->CreatePlugsFromDescriptions();
    top->AddModule(x);
    x->AllocateAudioBuffers();
    return x;
  }
  void Start() {
    top->ResolveIoConnections();
    top->SortModules();
    top->CreateVoices();
    master->Init(top.get());
    master->SetRunning(true);
  }
};

}  // namespace bench
