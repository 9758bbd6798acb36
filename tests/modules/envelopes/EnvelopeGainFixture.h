// A graph for the envelope and gain module tests: modules get their plug
// defaults the way the document applies them (an unwired input takes its
// value from a hidden setter), sources whose output follows a function of
// the sample time, and a tap that records every sample and state it
// receives.
#pragma once

#include <functional>
#include <vector>

#include "engine/modules/ug_notesource.h"
#include "tests/engine/EngineFixture.h"

namespace tw::test::env {

// Writes fn(sample time) every sample. Start it with Run() (ST_RUN) or
// Static() (ST_STATIC at the given time, the value taken from fn).
class FnSource : public ug_base {
public:
  FnSource() { SET_PROCESS_FUNC(&FnSource::Write); }
  ug_base* Create() override { return new FnSource; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  void Write(int pos, int n) {
    for (int i = 0; i < n; ++i) out[pos + i] = fn(m_clock + static_cast<uint32_t>(i));
  }
  // Before Start: the state the source announces at open.
  void Run() { GetPlug(0)->m_state = ST_RUN; }
  // While running: a new constant from the given time on.
  void StepTo(uint32_t time, float v) {
    const float old = value;
    value = v;
    const uint32_t t0 = time;
    fn = [old, v, t0](uint32_t t) { return static_cast<int32_t>(t - t0) >= 0 ? v : old; };
    GetPlug(0)->TransmitState(time, ST_STATIC);
  }
  float* out = nullptr;
  float value = 0.0f;
  std::function<float(uint32_t)> fn = [](uint32_t) { return 0.0f; };
};

// Records every sample of its input (and the input's states).
class Tap : public ug_base {
public:
  Tap() { SET_PROCESS_FUNC(&Tap::Run); }
  ug_base* Create() override { return new Tap; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0", IO_NO_POLYPHONY));
  }
  void Run(int pos, int n) { samples.insert(samples.end(), in + pos, in + pos + n); }
  void OnPlugStateChange(uint32_t time, connector*, state_type s) override { states.push_back({time, s}); }
  float* in = nullptr;
  std::vector<float> samples;
  std::vector<std::pair<uint32_t, state_type>> states;
};

// Applies the description defaults to every unwired input, as the
// document does when the graph is built.
inline void ApplyDefaults(ug_base* m) {
  std::vector<InterfaceObject> list;
  m->ListPlugs(list);
  for (size_t i = 0; i < list.size() && i < m->plugs.size(); ++i) {
    UPlug* p = m->plugs[i];
    if (!p->IsInput() || p->DataType == DT_MIDI || p->IsConnected()) continue;
    p->SetDefaultText(list[i].defaultText);
  }
}

// A float source of constant value v, connected to plug `index` of m.
inline FnSource* Feed(Graph& g, ug_base* m, int index, float v, bool running = false) {
  auto* s = g.Add<FnSource>();
  s->value = v;
  s->fn = [v](uint32_t) { return v; };
  if (running) s->Run();
  ug_base::ConnectPlugs(s->GetPlug(0), m->GetPlug(index));
  return s;
}

inline Tap* TapOutput(Graph& g, ug_base* m, int index) {
  auto* t = g.Add<Tap>();
  ug_base::ConnectPlugs(m->GetPlug(index), t->GetPlug(0));
  return t;
}

}  // namespace tw::test::env
