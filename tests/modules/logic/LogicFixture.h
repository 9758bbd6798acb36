// Fixtures for the logic, math and conversion modules: modules made from
// their registry rows through a document twin (as a project makes them,
// so spare pins, static descriptors and value texts behave as in a
// project), a source that plays a function of the sample clock and
// announces the states the test lists, and a probe that records what it
// receives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/DocumentLink.h"
#include "engine/master/lock_free_fifo.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "tests/engine/EngineFixture.h"
#include "tests/modules/filters/FilterShaperFixture.h"

namespace tw::test::logic {

// The document side of one module under test: the pins of its type's row
// (a spare pin may be listed several times), their value texts, an enum
// list for "List Out" pins and a refresh twin.
class TwinDoc : public IDspDocument, public Refreshable {
public:
  TwinDoc(TwAudioMaster* master, Module_Info* type) : m_master(master), m_type(type) {
    for (const InterfaceObject& io : type->GetPlugs()) Add(io);
  }
  void Add(const InterfaceObject& io) {
    pins.push_back(
        {io.direction, io.datatype, static_cast<uint32_t>(io.flags), io.defaultText, io.direction != DR_OUT});
    source.push_back(static_cast<int>(descriptions.size()));
    descriptions.push_back(io);
  }
  // Lists pin i once more (a spare pin gaining a wire).
  void Duplicate(int i) {
    pins.push_back(pins[static_cast<size_t>(i)]);
    source.push_back(source[static_cast<size_t>(i)]);
  }
  int GetPinCount() const override { return static_cast<int>(pins.size()); }
  DocPin GetPin(int i) const override { return pins[static_cast<size_t>(i)]; }
  int32_t GetMessageHandle() const override { return 0; }
  std::string GetTitle() const override { return m_type->GetId().str(); }
  bool PlugsFromModule() const override { return (m_type->GetFlags() & MI_PLUGS_FROM_DSP) != 0; }
  bool GetStaticPlugDescription(int i, InterfaceObject& out) const override {
    out = descriptions[static_cast<size_t>(source[static_cast<size_t>(i)])];
    return true;
  }
  std::string GetPinEnumList(int i) const override { return i == enumPin ? enumList : std::string(); }
  Refreshable* GetRefreshable() override { return this; }
  TwAudioMaster* GetAudioMaster() override { return m_master; }
  void Refresh() override { ++refreshes; }

  std::vector<DocPin> pins;
  std::vector<int> source;
  std::vector<InterfaceObject> descriptions;
  int enumPin = -1;
  std::string enumList;
  int refreshes = 0;

private:
  TwAudioMaster* m_master;
  Module_Info* m_type;
};

// A source: out(t) = wave(t) for every sample clock t; at each listed
// time it announces the listed state (before writing that sample).
class Wave : public ug_base {
public:
  Wave() { SET_PROCESS_FUNC(&Wave::Write); }
  ug_base* Create() override { return new Wave; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  void Write(int pos, int n) {
    for (int i = 0; i < n; ++i) {
      const uint32_t t = m_clock + static_cast<uint32_t>(i);
      while (next < states.size() && states[next].first <= t) GetPlug(0)->TransmitState(t, states[next++].second);
      out[pos + i] = wave(t);
    }
  }
  // A static level that steps to each listed value at its time.
  void Steps(std::vector<std::pair<uint32_t, float>> steps) {
    wave = [steps](uint32_t t) {
      float v = 0.0f;
      for (const auto& s : steps)
        if (t >= s.first) v = s.second;
      return v;
    };
    for (const auto& s : steps)
      if (s.first > 0) states.push_back({s.first, ST_STATIC});
  }
  // A running signal (announced ST_RUN from the start).
  void Running(std::function<float(uint32_t)> f) {
    wave = std::move(f);
    GetPlug(0)->m_state = ST_RUN;
  }
  float* out = nullptr;
  std::function<float(uint32_t)> wave = [](uint32_t) { return 0.0f; };
  std::vector<std::pair<uint32_t, state_type>> states;
  size_t next = 0;
};

// 0.5 (5 V) for `width` samples every `period` samples from `first`, `count`
// times; 0 elsewhere.
inline std::function<float(uint32_t)> Pulses(uint32_t first, uint32_t period, uint32_t width, uint32_t count) {
  return [=](uint32_t t) {
    if (t < first) return 0.0f;
    const uint32_t k = (t - first) / period;
    return k < count && (t - first) % period < width ? 0.5f : 0.0f;
  };
}

// A source of single values of data type T (DT_FLOAT, DT_BOOL, ...): at
// each listed time it takes the value and announces ST_STATIC.
template <class T, int32_t DataType>
class ValueSource : public ug_base {
public:
  ValueSource() { SET_PROCESS_FUNC(&ValueSource::Run); }
  ug_base* Create() override { return new ValueSource; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&value, DR_OUT, DataType, "Out"));
  }
  void Run(int, int n) {
    for (int i = 0; i < n; ++i) {
      const uint32_t t = m_clock + static_cast<uint32_t>(i);
      while (next < changes.size() && changes[next].first <= t) {
        value = changes[next++].second;
        GetPlug(0)->TransmitState(t, ST_STATIC);
      }
    }
  }
  T value{};
  std::vector<std::pair<uint32_t, T>> changes;
  size_t next = 0;
};
using FloatSource = ValueSource<float, DT_FLOAT>;
using BoolSource = ValueSource<bool, DT_BOOL>;

// Records every sample of its input from the start and the states it
// receives (the filter tests' capture module).
using Probe = tw::test::Capture;

// A graph of modules made from registry rows.
struct Bench {
  explicit Bench(int block = 64, float rate = 44100.0f) : g(block, rate) { RegisterModules(); }
  // The twins outlive the graph.
  std::vector<std::unique_ptr<TwinDoc>> docs;
  Graph g;
  std::vector<ug_base*> made;

  // A module of the type with id, its twin listing the spare pin `spare`
  // `copies` more times.
  ug_base* Make(const char* id, int spare = -1, int copies = 0) {
    Module_Info* type = ModuleRegistry::Instance().GetModuleInfo(CString(id));
    if (!type || !type->HasDspFactory()) return nullptr;
    docs.push_back(std::make_unique<TwinDoc>(g.master.get(), type));
    TwinDoc& doc = *docs.back();
    for (int i = 0; i < copies; ++i) doc.Duplicate(spare);
    ug_base* m = type->CreateDspObject();
    m->CreatePlugs(&doc);
    g.top->AddModule(m);
    made.push_back(m);
    return m;
  }
  TwinDoc& DocOf(ug_base* m) { return *static_cast<TwinDoc*>(m->GetDocument()); }

  Wave* Source(ug_base* to, int plug) {
    Wave* w = g.Add<Wave>();
    Wire(w, 0, to, plug);
    return w;
  }
  Probe* Listen(ug_base* from, int plug) {
    Probe* p = g.Add<Probe>();
    Wire(from, plug, p, 0);
    return p;
  }
  // A wire; the destination pin's value text no longer applies.
  void Wire(ug_base* from, int out, ug_base* to, int in) {
    ug_base::ConnectPlugs(from->GetPlug(out), to->GetPlug(in));
    if (auto* d = dynamic_cast<TwinDoc*>(to->GetDocument())) d->pins[static_cast<size_t>(in)].carries_default = false;
  }
  // Applies the twins' value texts (unwired inputs get their static
  // values), then opens and starts the graph.
  void Start() {
    for (ug_base* m : made) m->SetPlugDefaultsFromDocument();
    g.Start();
  }
  // The value output `outPlug` of a new module of type id settles at,
  // with static values on the listed inputs (plug, volts / 10) and the
  // listed pin value texts.
  float Settle(const char* id, std::vector<std::pair<int, float>> inputs, int outPlug,
               std::vector<std::pair<int, std::string>> texts = {}) {
    ug_base* m = Make(id);
    if (!m) return -999.0f;
    for (auto [plug, v] : inputs) Source(m, plug)->Steps({{0, v}});
    for (auto& [pin, text] : texts) DocOf(m).pins[static_cast<size_t>(pin)].value = text;
    Probe* out = Listen(m, outPlug);
    Start();
    Run(300);
    return out->got.back();
  }
  // Runs n samples in host blocks of at most `host`.
  void Run(long n, int host = 256) {
    while (n > 0) {
      const int piece = n < host ? static_cast<int>(n) : host;
      g.master->ProcessSamples(piece);
      n -= piece;
    }
  }
};

}  // namespace tw::test::logic
