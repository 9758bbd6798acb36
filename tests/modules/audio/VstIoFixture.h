// A graph with the host IO modules and an application object that plays
// the plug-in object's part of registering them.
#pragma once

#include <memory>
#include <vector>

#include "modules/audio/VstHostIo.h"
#include "modules/audio/ug_vst_in.h"
#include "modules/audio/ug_vst_out.h"
#include "tests/engine/EngineFixture.h"

namespace tw::test {

class HostApp : public TestApp, public IVstHostIo {
public:
  void RegisterInputModule(ug_vst_in* m) override { in = m; }
  void RegisterOutputModule(ug_vst_out* m) override { out = m; }
  void WithdrawInputModule(ug_vst_in* m) override {
    if (in == m) in = nullptr;
  }
  void WithdrawOutputModule(ug_vst_out* m) override {
    if (out == m) out = nullptr;
  }
  ug_vst_in* in = nullptr;
  ug_vst_out* out = nullptr;
};

struct HostGraph {
  explicit HostGraph(int hostBlock = 512, float rate = 44100.0f) {
    TwAudioMaster::SetBlockSize(hostBlock);
    TwAudioMaster::SetSampleRate(rate);
    master = std::make_unique<TwAudioMaster>(&app);
    top = std::make_unique<ug_container>();
    top->SetAudioMaster(master.get());
  }
  ~HostGraph() {
    top.reset();
    master.reset();
  }
  template <class T>
  T* Add() {
    T* m = new T;
    m->SetAudioMaster(master.get());
    m->CreatePlugsFromDescriptions();
    top->AddModule(m);
    m->AllocateAudioBuffers();
    return m;
  }
  // Gives a module audio plugs (direction dir) until it has n of them, as
  // the document's spare pins do.
  static void AddAudioPlugs(ug_base* m, int32_t dir, int n) {
    int have = 0;
    for (UPlug* p : m->plugs) have += p->DataType == DT_AUDIO ? 1 : 0;
    for (; have < n; ++have) m->AddPlug(new UPlug(m, dir, DT_AUDIO));
    m->AllocateAudioBuffers();
  }
  void Start() {
    top->ResolveIoConnections();
    top->SortModules();
    top->CreateVoices();
    master->Init(top.get());
    master->SetRunning(true);
  }
  HostApp app;
  std::unique_ptr<TwAudioMaster> master;
  std::unique_ptr<ug_container> top;
};

}  // namespace tw::test
