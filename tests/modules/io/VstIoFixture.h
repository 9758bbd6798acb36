// A graph with the host IO modules and an application object that plays
// the plug-in object's part of registering them.
#pragma once

#include "modules/io/VstHostIo.h"
#include "modules/io/ug_vst_in.h"
#include "modules/io/ug_vst_out.h"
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

// A master over a HostApp and a top container (tests/engine/GraphFixture.h).
struct HostGraph : BasicGraph<HostApp> {
  using BasicGraph::BasicGraph;
  // Gives a module audio plugs (direction dir) until it has n of them, as
  // the document's spare pins do.
  static void AddAudioPlugs(ug_base* m, int32_t dir, int n) {
    int have = 0;
    for (UPlug* p : m->plugs) have += p->DataType == DT_AUDIO ? 1 : 0;
    for (; have < n; ++have) m->AddPlug(new UPlug(m, dir, DT_AUDIO));
    m->AllocateAudioBuffers();
  }
};

}  // namespace tw::test
