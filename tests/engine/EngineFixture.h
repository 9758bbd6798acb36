// Small fixtures for engine tests: an application object, modules that
// record what the engine does to them, and a graph that owns its master.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/master/EngineApp.h"
#include "engine/graph/LookupTable.h"
#include "engine/midi/MidiEvent.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/master/lock_free_fifo.h"
#include "engine/graph/ug_base.h"
#include "engine/graph/ug_container.h"
#include "tests/engine/GraphFixture.h"

namespace tw::test {

class TestApp : public IEngineApp {
public:
  LookupTable* GetLookupTable(const std::string& name, int32_t key, LookupKind kind) override {
    auto& slot = tables[name];
    if (!slot) {
      if (kind == LookupKind::Float)
        slot = std::make_unique<ULookup>();
      else
        slot = std::make_unique<ULookup_Integer>();
      slot->key = key;
    }
    if (slot->key != key) {
      slot->filled = false;
      slot->key = key;
    }
    return slot.get();
  }
  void PostMessageBox(const char* text) override { messages.emplace_back(text); }
  bool GetHostTimeInfo(int32_t filter, EngineTimeInfo& out) override {
    lastFilter = filter;
    if (!hasTime) return false;
    out = time;
    return true;
  }
  RefreshQueue* GetRefreshQueue() override { return &refresh; }

  std::map<std::string, std::unique_ptr<LookupTable>> tables;
  std::vector<std::string> messages;
  EngineTimeInfo time;
  bool hasTime = false;
  int32_t lastFilter = 0;
  RefreshQueue refresh{64};
};

// A source: writes its value to "Out" every sample; Run() makes it send
// ST_RUN, SetStatic() sends ST_STATIC with a new value.
class TestSource : public ug_base {
public:
  TestSource() { SET_PROCESS_FUNC(&TestSource::Write); }
  ug_base* Create() override { return new TestSource; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  void Write(int pos, int n) {
    for (int i = 0; i < n; ++i) out[pos + i] = value;
    calls += n;
  }
  float* out = nullptr;
  float value = 0.0f;
  int calls = 0;
};

// A recorder: one audio input, one audio output (copy), logs pieces,
// events and plug states; may sleep once its input is static.
class Recorder : public ug_base {
public:
  struct Piece {
    uint32_t clock;
    int pos;
    int count;
  };
  struct Ev {
    uint32_t time;
    int type;
    int p1;
    int p3;
  };
  Recorder() { SET_PROCESS_FUNC(&Recorder::Run); }
  ug_base* Create() override { return new Recorder; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0"));
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
    l.push_back(InterfaceObject::Var(&midi, DR_IN, DT_MIDI, "MIDI In", "0"));
  }
  void Run(int pos, int n) {
    pieces.push_back({m_clock, pos, n});
    for (int i = 0; i < n; ++i) out[pos + i] = in[pos + i];
    if (sleepWhenStatic && !running) {
      m_hold_count -= n;
      if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
    }
  }
  void HandleEvent(ug_event* e) override {
    log.push_back({e->timeStamp, e->eventType, e->parm1, e->parm3});
    ug_base::HandleEvent(e);
  }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override {
    states.push_back({time, s});
    running = s == ST_RUN;
    if (sleepWhenStatic) {
      ResetHoldCount();
      SET_PROCESS_FUNC(&Recorder::Run);
    }
    plugs[1]->TransmitState(time, s);
    (void)c;
  }
  void HandleNotification(int code, int value) override {
    notifications.push_back({code, value});
    ug_base::HandleNotification(code, value);
  }
  float* in = nullptr;
  float* out = nullptr;
  midi_input midi;
  bool running = false;
  bool sleepWhenStatic = false;
  std::vector<Piece> pieces;
  std::vector<Ev> log;
  std::vector<std::pair<uint32_t, int>> states;
  std::vector<std::pair<int, int>> notifications;
};

// A master over a TestApp and a top container (GraphFixture.h).
using Graph = BasicGraph<TestApp>;

}  // namespace tw::test
