// What the graph build's feedback guard costs (tw::ContainerEngineRoot::
// LinkUnlessFeedback): a project of n panel controls without a MIDI
// controller, each driving a VCA, the VCAs in series (the shape that made
// the guard's work grow with the square of the chain), and the same
// controls with their VCAs side by side. Each control is linked to the
// container's MIDI automation pair unless that would close a feedback
// path. Only the guard is timed; the graph is built and freed around it.
// Its time per control stays flat as n grows (BM_Guard's complexity: oN).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "project/app/doc/DspGraphBuild.h"
#include "tests/engine/GraphFixture.h"

namespace {

// A module with the named MIDI plugs and audio plugs of the shapes below.
class Named : public ug_base {
public:
  ug_base* Create() override { return new Named; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    for (const char* name : {"Hidden Output", "MIDI Out"})
      l.push_back(InterfaceObject::Var(nullptr, DR_OUT, DT_MIDI, name));
    for (const char* name : {"Hidden Input", "MIDI In"}) l.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_MIDI, name));
    l.push_back(InterfaceObject::Audio(&in[0], DR_IN, "Signal", "0"));
    l.push_back(InterfaceObject::Audio(&in[1], DR_IN, "Volume", "0"));
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Output", "0"));
  }
  float* in[2] = {};
  float* out = nullptr;
};

struct Project {
  tw::test::BasicGraph<tw::test::NullApp> graph{512, 48000.0f};
  std::vector<tw::ContainerEngineRoot::LaterLink> links;
};

// n controls, each driving a VCA; the VCAs in series or side by side.
std::unique_ptr<Project> MakeProject(int n, bool series) {
  auto p = std::make_unique<Project>();
  ug_base* automator = p->graph.Add<Named>();
  ug_base* output = p->graph.Add<Named>();
  ug_base* previous = nullptr;
  for (int i = 0; i < n; ++i) {
    ug_base* control = p->graph.Add<Named>();
    ug_base* vca = p->graph.Add<Named>();
    ug_base::ConnectPlugs(control->GetPlugByName("Output"), vca->GetPlugByName("Volume"));
    if (series && previous) ug_base::ConnectPlugs(previous->GetPlugByName("Output"), vca->GetPlugByName("Signal"));
    previous = vca;
    p->links.push_back({automator, output, control});
  }
  return p;
}

void BM_Guard(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool series = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Project> p = MakeProject(n, series);
    state.ResumeTiming();
    tw::ContainerEngineRoot::LinkUnlessFeedback(p->links);
    state.PauseTiming();
    p.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  state.SetLabel(series ? "series" : "parallel");
}
BENCHMARK(BM_Guard)
    ->ArgsProduct({{800, 1600, 3200}, {1}})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Guard)->ArgsProduct({{800, 1600, 3200}, {0}})->Unit(benchmark::kMillisecond);

}  // namespace
