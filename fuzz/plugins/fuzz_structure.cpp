// libFuzzer target: projects that are well formed byte by byte and wrong
// in their structure. The input chooses, through the test kit's project
// writer, modules of any registered type with their pin lists cut,
// repeated, reordered or extended and their values at the extremes, wires
// between any two pins of a container, containers nested (with their own
// pins, the polyphony among them), and controls with odd rectangles. Each
// project then lives a whole session through the plug-in's entry: load,
// resume, blocks with MIDI, the chunk out and in, the editor opened
// headless, idled and closed, suspend, resume, close. A refused project
// must have said why.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/plugins/PluginLife.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tests/tw_vst/StructureProject.h"
#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVstEntry.h"

namespace {

std::vector<uint8_t> g_project;
std::vector<std::string> g_types;

std::unique_ptr<tw::IVstProject> LoadFuzzProject() {
  return tw::DocumentProject::FromBytes(std::move(g_project), "/nonexistent/fuzz.so");
}

const char* const kValues[] = {"",      "0",     "1",      "-1",  "10",   "-10",        "0.5",         "1e38",
                               "-1e38", "1e308", "nan",    "inf", "-inf", "2147483647", "-2147483648", "65536",
                               "1e-45", "abc",   "{AUTO}", "127", "200"};
const double kDoubles[] = {0.0, 1.0, -1.0, 10.0, -10.0, 1e300, -1e300, 1e-320, 127.0, 128.0, 200.0, 1e9};
const int32_t kCoords[] = {0, 1, -1, 10, 100, 1000, 32767, -32768, 2147483647, -2147483647 - 1};

std::string Value(FuzzedDataProvider& in, const std::string& fallback) {
  return in.ConsumeBool() ? fallback : in.PickValueInArray(kValues);
}

tw::test::StructureModule Module(FuzzedDataProvider& in) {
  tw::test::StructureModule m;
  m.typeId = g_types[in.ConsumeIntegralInRange<size_t>(0, g_types.size() - 1)];
  std::vector<tw::test::StructurePin> table = tw::test::TablePins(m.typeId);
  for (tw::test::StructurePin& p : table) p.value = Value(in, p.value);
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:  // the table as it is
      break;
    case 1:  // cut short
      table.resize(in.ConsumeIntegralInRange<size_t>(0, table.size()));
      break;
    case 2:  // a pin twice
      if (!table.empty()) table.push_back(table[in.ConsumeIntegralInRange<size_t>(0, table.size() - 1)]);
      break;
    case 3:  // reordered
      for (size_t i = 0; i + 1 < table.size(); ++i)
        std::swap(table[i], table[in.ConsumeIntegralInRange<size_t>(i, table.size() - 1)]);
      break;
    case 4:  // extended past the table (or anywhere)
      table.push_back({in.ConsumeBool() ? static_cast<int16_t>(table.size() + in.ConsumeIntegralInRange(0, 3))
                                        : in.ConsumeIntegral<int16_t>(),
                       in.PickValueInArray(kValues)});
      break;
    default:  // no pins
      table.clear();
      break;
  }
  m.pins = std::move(table);
  m.disabled = in.ConsumeIntegralInRange(0, 15) == 0;
  for (int32_t& v : m.panelRect) v = in.ConsumeBool() ? in.PickValueInArray(kCoords) : in.ConsumeIntegral<int16_t>();
  const int values = in.ConsumeIntegralInRange(0, 2);
  for (int i = 0; i < values; ++i) m.controlValues.push_back(in.PickValueInArray(kDoubles));
  return m;
}

tw::test::StructureContainer Container(FuzzedDataProvider& in, int depth) {
  tw::test::StructureContainer c;
  const int modules = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < modules && in.remaining_bytes() > 0; ++i) c.modules.push_back(Module(in));
  // A note source makes a sub-container polyphonic; offer one often.
  if (depth > 0 && in.ConsumeBool())
    c.modules.push_back(tw::test::ModuleOf("Midi to CV", tw::test::TablePins("Midi to CV")));
  const int wires = c.modules.empty() ? 0 : in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < wires; ++i) {
    tw::test::StructureWire w;
    w.from = in.ConsumeIntegralInRange<size_t>(0, c.modules.size() - 1);
    w.to = in.ConsumeIntegralInRange<size_t>(0, c.modules.size() - 1);
    w.fromPin = in.ConsumeIntegralInRange<size_t>(0, 12);
    w.toPin = in.ConsumeIntegralInRange<size_t>(0, 12);
    c.wires.push_back(w);
  }
  if (depth > 0) {
    // The container's own pins (its polyphony among them) at odd values.
    std::vector<tw::test::StructurePin> own = tw::test::TablePins("Container");
    for (tw::test::StructurePin& p : own)
      if (in.ConsumeBool()) c.pins.push_back({p.index, in.PickValueInArray(kValues)});
  }
  const int subs = depth < 3 ? in.ConsumeIntegralInRange(0, 2) : 0;
  for (int i = 0; i < subs && in.remaining_bytes() > 0; ++i) c.containers.push_back(Container(in, depth + 1));
  return c;
}

// The registry is filled by the plug-in's application: one plug-in over
// the pass-through project stays open for the whole run.
AEffect* g_boot = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::MessageSink::SetEchoToStderr(false);
  g_project = tw::test::PassThroughProject();
  g_boot = tw::TwVstEntry(&tw::fuzz::QuietHost, &LoadFuzzProject);
  for (const auto& [id, info] : ModuleRegistry::Instance().GetTypes())
    if (tw::test::FormOfType(id).writable) g_types.push_back(id);
  platform::MessageSink::Drain();
  return g_boot && !g_types.empty() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  FuzzedDataProvider in(data, size);
  g_project = tw::test::StructureProject(Container(in, 0));
  AEffect* e = tw::TwVstEntry(&tw::fuzz::QuietHost, &LoadFuzzProject);
  if (e) {
    tw::fuzz::LiveWithEditorAndClose(e);
  } else if (platform::MessageSink::PendingCount() == 0) {
    __builtin_trap();  // refused without saying why
  }
  platform::MessageSink::Drain();
  return 0;
}
