// Small modules for testing the filters and wave shapers in a graph: a
// source that plays a list of samples (then holds a value), a text source
// and a sink that records everything it receives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/EngineFixture.h"

namespace tw::test {

class SequenceSource : public ug_base {
public:
  SequenceSource() { SET_PROCESS_FUNC(&SequenceSource::Write); }
  ug_base* Create() override { return new SequenceSource; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  void Write(int pos, int n) {
    for (int i = 0; i < n; ++i, ++played) out[pos + i] = played < samples.size() ? samples[played] : hold;
  }
  // Starts running (the source's plug state) at its current clock.
  void Run() { GetPlug(0)->TransmitState(m_clock, ST_RUN); }
  void Stop() { GetPlug(0)->TransmitState(m_clock, ST_STOP); }
  float* out = nullptr;
  std::vector<float> samples;
  size_t played = 0;
  float hold = 0.0f;
};

class Capture : public ug_base {
public:
  Capture() { SET_PROCESS_FUNC(&Capture::Run); }
  ug_base* Create() override { return new Capture; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0", IO_NO_POLYPHONY));
  }
  void Run(int pos, int n) { got.insert(got.end(), in + pos, in + pos + n); }
  void OnPlugStateChange(uint32_t time, connector*, state_type s) override { states.push_back({time, s}); }
  float* in = nullptr;
  std::vector<float> got;
  std::vector<std::pair<uint32_t, state_type>> states;
};

// Runs the graph for n samples in host blocks of at most 512.
inline void RunSamples(Graph& g, long n) {
  while (n > 0) {
    const int piece = n < 512 ? static_cast<int>(n) : 512;
    g.master->ProcessSamples(piece);
    n -= piece;
  }
}

// Signal, Pitch, Resonance and Boost/Cut sources -> filter -> capture.
template <class Filter>
struct FilterGraph {
  explicit FilterGraph(float rate) : g(512, rate) {
    sig = g.Add<SequenceSource>();
    pitch = g.Add<SequenceSource>();
    res = g.Add<SequenceSource>();
    boost = g.Add<SequenceSource>();
    f = g.template Add<Filter>();
    cap = g.Add<Capture>();
    ug_base::ConnectPlugs(sig->GetPlug(0), f->GetPlug(Filter::PN_SIGNAL));
    ug_base::ConnectPlugs(pitch->GetPlug(0), f->GetPlug(Filter::PN_PITCH));
    ug_base::ConnectPlugs(res->GetPlug(0), f->GetPlug(Filter::PN_RESONANCE));
    ug_base::ConnectPlugs(boost->GetPlug(0), f->GetPlug(Filter::PN_BOOST));
    ug_base::ConnectPlugs(f->GetPlug(Filter::PN_OUTPUT), cap->GetPlug(0));
  }
  Graph g;
  SequenceSource *sig, *pitch, *res, *boost;
  Filter* f;
  Capture* cap;
};
}  // namespace tw::test
