// A graph for oscillator tests: signal sources feed a module's inputs and
// a tape records every sample of one output. Engine blocks of 64 samples
// at 44.1 kHz unless a test asks otherwise. (Own namespace: other module
// tests in this binary keep fixtures of their own.)
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/engine/EngineFixture.h"

namespace tw::test::osc {

// An audio source whose sample at clock t is fn(t); Run() makes its plug
// run, Settle(v) holds v from now on and sends ST_STATIC.
class Signal : public ug_base {
public:
  Signal() { SET_PROCESS_FUNC(&Signal::Write); }
  ug_base* Create() override { return new Signal; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  void Write(int pos, int n) {
    for (int i = 0; i < n; ++i) {
      const uint32_t t = m_clock + static_cast<uint32_t>(i);
      if (static_cast<int64_t>(t) == settle_at) {
        fn = nullptr;
        value = settle_value;
        GetPlug(0)->TransmitState(t, ST_STATIC);
      }
      out[pos + i] = fn ? fn(t) : value;
    }
  }
  // Changes to a static v at sample clock t (within a later block).
  void SettleAt(uint32_t t, float v) {
    settle_at = t;
    settle_value = v;
  }
  void Run() { GetPlug(0)->TransmitState(m_clock, ST_RUN); }
  void Settle(float v) {
    fn = nullptr;
    value = v;
    GetPlug(0)->TransmitState(m_clock, ST_STATIC);
  }
  float* out = nullptr;
  float value = 0.0f;
  std::function<float(uint32_t)> fn;
  int64_t settle_at = -1;
  float settle_value = 0.0f;
};

// A list-valued source (for "Waveform" and the like).
class ListSignal : public ug_base {
public:
  ug_base* Create() override { return new ListSignal; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&value, DR_OUT, DT_LIST, "Out", "0"));
  }
  void Set(int16_t v) {
    value = v;
    GetPlug(0)->TransmitState(m_clock, ST_STATIC);
  }
  int16_t value = 0;
};

// Records every sample of its input.
class Tape : public ug_base {
public:
  Tape() { SET_PROCESS_FUNC(&Tape::Run); }
  ug_base* Create() override { return new Tape; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0", IO_NO_POLYPHONY));
  }
  void Run(int pos, int n) { samples.insert(samples.end(), in + pos, in + pos + n); }
  float* in = nullptr;
  std::vector<float> samples;
};

struct OscGraph {
  explicit OscGraph(float rate = 44100.0f) : g(64, rate) { tape = g.Add<Tape>(); }
  // A static source feeding plug `plug` of module m.
  Signal* Feed(ug_base* m, int plug, float value) {
    Signal* s = g.Add<Signal>();
    s->value = value;
    ug_base::ConnectPlugs(s->GetPlug(0), m->GetPlug(plug));
    return s;
  }
  ListSignal* FeedList(ug_base* m, int plug, int16_t value) {
    ListSignal* s = g.Add<ListSignal>();
    s->value = value;
    ug_base::ConnectPlugs(s->GetPlug(0), m->GetPlug(plug));
    return s;
  }
  void Record(ug_base* m, int plug) { ug_base::ConnectPlugs(m->GetPlug(plug), tape->GetPlug(0)); }
  void Start() { g.Start(); }
  // Runs until the tape holds n samples.
  void RunTo(size_t n) {
    while (tape->samples.size() < n) g.master->ProcessSamples(64);
  }
  const std::vector<float>& Out() const { return tape->samples; }

  Graph g;
  Tape* tape;
};

}  // namespace tw::test::osc
