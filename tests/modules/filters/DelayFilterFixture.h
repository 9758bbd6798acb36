// A small rig for testing one audio module in a running graph: Feed plays a
// list of samples into an input, Tap records an output sample by sample
// with the plug states that reach it, Defaults applies the plug defaults
// the way a project's pins do (hidden setters for unconnected inputs).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/graph/ug_base.h"
#include "tests/engine/EngineFixture.h"

namespace tw::test {

// Plays data on "Out": the sample at clock t is data[t], 0 after the end.
// A running feed announces ST_RUN at open; a static one only the ST_STATIC
// that connecting gives it.
class Feed : public ug_base {
public:
  Feed() { SET_PROCESS_FUNC(&Feed::Write); }
  ug_base* Create() override { return new Feed; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  int Open() override {
    ug_base::Open();
    if (running) plugs[0]->TransmitState(m_clock, ST_RUN);
    return 0;
  }
  void Write(int pos, int n) {
    for (int i = 0; i < n; ++i) {
      const uint32_t t = m_clock + static_cast<uint32_t>(i);
      out[pos + i] = t < data.size() ? data[t] : 0.0f;
    }
  }
  float* out = nullptr;
  std::vector<float> data;
  bool running = true;
};

// Records every sample of "In" (index = clock) and the states it receives.
class Tap : public ug_base {
public:
  Tap() {
    SET_PROCESS_FUNC(&Tap::Run);
    samples.reserve(1 << 16);
  }
  ug_base* Create() override { return new Tap; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0", IO_NO_POLYPHONY));
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) samples.push_back(in[pos + i]);
  }
  void OnPlugStateChange(uint32_t time, connector*, state_type s) override { states.emplace_back(time, s); }
  float* in = nullptr;
  std::vector<float> samples;
  std::vector<std::pair<uint32_t, state_type>> states;
};

struct ModuleRig {
  explicit ModuleRig(float rate = 44100.0f, int hostBlock = 512) : g(hostBlock, rate) {}

  template <class M>
  M* Add() {
    return g.Add<M>();
  }
  // A feed on input plug of m.
  Feed* Drive(ug_base* m, int plug, std::vector<float> data, bool running = true) {
    Feed* f = g.Add<Feed>();
    f->data = std::move(data);
    f->running = running;
    ug_base::ConnectPlugs(f->GetPlug(0), m->GetPlug(plug));
    return f;
  }
  // A static value on input plug of m, changeable later with Change.
  Feed* Hold(ug_base* m, int plug, float value) { return Drive(m, plug, std::vector<float>(1u << 18, value), false); }
  Tap* Watch(ug_base* m, int plug) {
    Tap* t = g.Add<Tap>();
    ug_base::ConnectPlugs(m->GetPlug(plug), t->GetPlug(0));
    return t;
  }
  // Every unconnected input or parameter takes its listed default text.
  void Defaults(ug_base* m) {
    std::vector<InterfaceObject> list;
    m->ListPlugs(list);
    for (size_t i = 0; i < list.size() && i < m->plugs.size(); ++i) {
      UPlug* p = m->plugs[i];
      if (p->IsInput() && !p->IsConnected() && !list[i].defaultText.empty() && p->DataType != DT_MIDI)
        p->SetDefaultText(list[i].defaultText);
    }
  }
  // The hidden setter output behind a parameter plug given a default.
  static UPlug* Setter(ug_base* m, int plug) { return m->GetPlug(plug)->connections.at(0)->source; }
  // A parameter change at sample time t (t must not lie in the past).
  template <class T>
  static void SetParam(ug_base* m, int plug, T value, uint32_t t) {
    UPlug* s = Setter(m, plug);
    *static_cast<T*>(s->io_variable) = value;
    s->TransmitState(t, ST_STATIC);
  }
  // A static feed moves to a new value from sample t on.
  static void Change(Feed* f, float value, uint32_t t) {
    for (size_t i = t; i < f->data.size(); ++i) f->data[i] = value;
    f->GetPlug(0)->TransmitState(t, ST_STATIC);
  }
  void Start() { g.Start(); }
  // Runs until the master's clock reaches clock, in host blocks.
  void RunTo(uint32_t clock) {
    while (g.master->m_clock != clock) {
      const uint32_t left = clock - g.master->m_clock;
      g.master->ProcessSamples(static_cast<int>(left < 512 ? left : 512));
    }
  }

  Graph g;
};

// An impulse of height 1 at sample at, n samples long.
inline std::vector<float> Impulse(size_t n, size_t at = 0) {
  std::vector<float> v(n, 0.0f);
  if (at < n) v[at] = 1.0f;
  return v;
}

}  // namespace tw::test
