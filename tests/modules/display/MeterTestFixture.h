// Fixtures for the switch, command, monitor, analyser and display module
// tests: a signal source, a recording sink, a list source, a document twin
// that stands in for the panel's display twins, and spare plugs the way
// the document gives them to switch modules.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/DocumentLink.h"
#include "engine/master/SampleClock.h"
#include "engine/master/lock_free_fifo.h"
#include "modules/display/ConsoleLineRing.h"
#include "modules/display/DisplaySources.h"
#include "tests/engine/EngineFixture.h"
#include "tests/modules/filters/FilterShaperFixture.h"

namespace tw::test::mt {

// An audio source: "Out" follows f(sample clock). Run() and Hold() send
// its plug state at its clock.
class Signal : public ug_base {
public:
  Signal() { SET_PROCESS_FUNC(&Signal::Write); }
  ug_base* Create() override { return new Signal; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  void Write(int pos, int n) {
    for (int i = 0; i < n; ++i) out[pos + i] = f(m_clock + static_cast<uint32_t>(i));
  }
  void Run() { GetPlug(0)->TransmitState(m_clock, ST_RUN); }
  // A static value from sample time t on (the clock by default).
  void Hold(float v) { HoldAt(v, m_clock); }
  void HoldAt(float v, uint32_t t) {
    auto before = f;
    f = [before, v, t](uint32_t c) { return tw::ClockBefore(c, t) ? before(c) : v; };
    GetPlug(0)->TransmitState(t, ST_STATIC);
  }
  float* out = nullptr;
  std::function<float(uint32_t)> f = [](uint32_t) { return 0.0f; };
};

// Records every sample of its input and the plug states it receives.
using Sink = tw::test::Capture;

// A value output of any plain data type (list, bool, text, double).
template <class T, int32_t Type>
class ValueSource : public ug_base {
public:
  ug_base* Create() override { return new ValueSource; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&value, DR_OUT, Type, "Value"));
  }
  // A new value at sample time t.
  void Set(T v, uint32_t t) {
    value = v;
    GetPlug(0)->TransmitState(t, ST_STATIC);
  }
  T value{};
};
using ListSource = ValueSource<int16_t, DT_LIST>;
using BoolSource = ValueSource<bool, DT_BOOL>;
using TextSource = ValueSource<std::string, DT_TEXT>;

// Spare plugs (audio, one direction) as the document gives them to a
// module whose pins duplicate themselves.
inline void AddSpares(ug_base* m, int32_t direction, int count) {
  for (int i = 0; i < count; ++i) m->AddPlug(new UPlug(m, direction, DT_AUDIO));
  m->AllocateAudioBuffers();
}

// The panel twin of a display module: it reads what the DSP object offers
// each time the application refreshes it, and owns a console ring.
class Twin : public IDspDocument, public Refreshable, public IConsoleDocument {
public:
  explicit Twin(ug_base* dsp) : m_dsp(dsp) { dsp->SetDocument(this); }
  int GetPinCount() const override { return 0; }
  DocPin GetPin(int) const override { return {}; }
  int32_t GetMessageHandle() const override { return 0; }
  std::string GetTitle() const override { return "Twin"; }
  bool PlugsFromModule() const override { return true; }
  Refreshable* GetRefreshable() override { return this; }
  TwAudioMaster* GetAudioMaster() override { return nullptr; }
  ConsoleLineRing* GetConsoleLines() override { return &console; }

  void Refresh() override {
    ++refreshes;
    if (auto* r = dynamic_cast<IDisplayReading*>(m_dsp)) readings.push_back(r->GetDisplayValue());
    std::string line;
    while (console.Take(line)) lines.push_back(line);
    if (takeSpectra)
      if (auto* s = dynamic_cast<ISpectrumSource*>(m_dsp)) spectra += s->TakeSpectra(linear, log) ? 1 : 0;
  }

  ug_base* m_dsp;
  ConsoleLineRing console;
  int refreshes = 0;
  std::vector<float> readings;
  std::vector<std::string> lines;
  bool takeSpectra = true;
  int spectra = 0;
  float linear[ISpectrumSource::kLinearBins] = {};
  float log[ISpectrumSource::kLogBands] = {};
};

// Runs the graph for n samples in host blocks; with refresh set, the GUI
// side refreshes its twins after every block.
inline void Play(Graph& g, long n, int block = 512, bool refresh = false) {
  while (n > 0) {
    const int piece = n < block ? static_cast<int>(n) : block;
    g.master->ProcessSamples(piece);
    if (refresh) g.app.refresh.RefreshAll();
    n -= piece;
  }
}

}  // namespace tw::test::mt
