// A running "Control Plugs" module for tests: its twin's refresh hook as
// far as the module reaches it, a text source, and a small graph feeding
// the module an audio signal and a text.
#pragma once

#include <string>
#include <vector>

#include "engine/graph/DocumentLink.h"
#include "engine/modules/ug_control_plugs.h"
#include "tests/engine/EngineFixture.h"

namespace tw::test {

class CountingRefresh : public Refreshable {
public:
  void Refresh() override { ++count; }
  int count = 0;
};

// The document twin as far as the module reaches it: its refresh hook.
class FakeDoc : public tw::IDspDocument {
public:
  int GetPinCount() const override { return 0; }
  tw::DocPin GetPin(int) const override { return {}; }
  int32_t GetMessageHandle() const override { return 0; }
  std::string GetTitle() const override { return "Control Plugs"; }
  bool PlugsFromModule() const override { return true; }
  Refreshable* GetRefreshable() override { return &refresh; }
  TwAudioMaster* GetAudioMaster() override { return nullptr; }
  CountingRefresh refresh;
};

// Source (audio) -> plug 1, TextSource -> plug 2 of a Control Plugs module
// whose plug 0 is its own output pin. 44.1 kHz: a tick every 4410 samples.
struct ControlPlugsGraph {
  ControlPlugsGraph() : g(512, 44100.0f) {
    src = g.Add<TestSource>();
    text = g.Add<TextSource>();
    cp = new ug_control_plugs;
    cp->SetAudioMaster(g.master.get());
    cp->AddPlug(new UPlug(cp, DR_OUT, DT_AUDIO));
    cp->AddPlug(new UPlug(cp, DR_IN, DT_AUDIO));
    cp->AddPlug(new UPlug(cp, DR_IN, DT_TEXT));
    cp->AllocateAudioBuffers();
    cp->SetDocument(&doc);
    g.top->AddModule(cp);
    ug_base::ConnectPlugs(src->GetPlug(0), cp->GetPlug(1));
    ug_base::ConnectPlugs(text->GetPlug(0), cp->GetPlug(2));
    src->value = 0.5f;
    g.Start();
    src->GetPlug(0)->TransmitState(src->m_clock, ST_RUN);
  }
  // Runs up to the given clock (host blocks of at most 512).
  void RunTo(uint32_t clock) {
    while (g.master->m_clock != clock) {
      const uint32_t left = clock - g.master->m_clock;
      g.master->ProcessSamples(static_cast<int>(left < 512 ? left : 512));
    }
  }
  int Refreshes() {
    g.app.refresh.RefreshAll();
    return doc.refresh.count;
  }
  FakeDoc doc;
  Graph g;
  TestSource* src;
  TextSource* text;
  ug_control_plugs* cp;
};

}  // namespace tw::test
