// The module types of the logic, math and conversion families are
// creatable from their registry rows, with the pins projects rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "modules/Modules.h"

namespace {

// Looks up a fixed table of module ids in the shared registry and checks that each row has its DSP
// side bound and lists exactly the expected pin names. Each type then builds one bare object,
// which gets no plugs and joins no graph, so no audio is processed here.
struct Row {
  const char* id;
  std::vector<std::string> pins;
};

TEST(LogicMathRegistration, RowsAreBoundWithTheirPins) {
  tw::RegisterModules();
  const Row kRows[] = {
      {"Inverter", {"Signal in", "Signal Out"}},
      {"NOT Gate", {"Signal in", "Signal Out"}},
      {"AND Gate", {"Output", "Input"}},
      {"Binary Counter", {"Clock", "Reset", "B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7"}},
      {"Step Counter", {"Clock", "Reset", "Out"}},
      {"Decade Counter", {"Clock", "Reset", "B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9"}},
      {"Shift Register", {"Clock", "Input", "Reset", "B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9"}},
      {"Divide", {"Input 1", "Input 2", "Output"}},
      {"Level Adj", {"Input 1", "Input 2", "Output"}},
      {"Quantiser", {"Signal In", "Step Size", "Signal Out"}},
      {"Comparator", {"Input A", "Input B", "Output", "Hi Out Val", "Lo Out Val"}},
      {"Monostable", {"Signal in", "Pulse Length", "Signal Out"}},
      {"random", {"Trigger in", "Output"}},
      {"Sample and Hold", {"Audio", "Hold", "Output"}},
      {"Fixed Values", {"Spare Value"}},
      {"FloatToVolts", {"Smoothing", "Float In", "Volts Out"}},
      {"VoltsToFloat", {"Volts In", "Response", "Update Rate", "Float Out"}},
      {"Voltage To List", {"Signal in", "List Out"}},
      {"Volt Meter", {"Signal in", "Mode", "Update Rate", "MIDI In", "MIDI Out"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.id);
    Module_Info* t = ModuleRegistry::Instance().GetModuleInfo(CString(row.id));
    // An id without a row fails here and ends the whole test, so the rows after it go unchecked.
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->IsDspPending());
    std::vector<std::string> names;
    for (const InterfaceObject& io : t->GetPlugs()) names.push_back(io.name);
    // The lists must agree in length and order as well as in names, because callers reach pins by
    // index: the comparator test sets the high level through pin 3, "Hi Out Val" here. A spare pin
    // such as the step counter's "Out" counts once.
    EXPECT_EQ(names, row.pins);
    ug_base* m = t->CreateDspObject();
    ASSERT_NE(m, nullptr);
    // No graph has taken the object over, so the test has to delete it.
    delete m;
  }
  // The volt meter's twin comes with the control modules; the others are
  // plain modules.
  EXPECT_FALSE(ModuleRegistry::Instance().GetModuleInfo(CString("Volt Meter"))->IsDocumentPending());
  EXPECT_TRUE(ModuleRegistry::Instance().GetModuleInfo(CString("Comparator"))->IsAvailable());
}

}  // namespace
