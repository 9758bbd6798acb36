// The registry rows of the switch, command, monitor, test, analyser and
// display modules create their DSP classes with the plugs in stored order.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/midi/ControllerNames.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "modules/display/ug_freq_anal.h"
#include "modules/genprog/ug_genprog.h"
#include "modules/display/ug_led.h"
#include "modules/display/ug_monitor.h"
#include "modules/logic/ug_switch.h"
#include "modules/system/ug_system_command.h"
#include "tests/engine/registry/PlugTable.h"

namespace {

using Plug = tw::test::PlugRow;

// Exact type check behind a plain function pointer, so that rows for unrelated classes fit in one
// table. typeid on a dereferenced polymorphic pointer gives the dynamic type, and the comparison
// fails for a class derived from T, where a dynamic_cast would still succeed. A row that names the
// base of the created class therefore fails.
template <class T>
bool Is(ug_base* m) {
  // The null test comes first because typeid of a dereferenced null pointer to a polymorphic type
  // throws std::bad_typeid. With it, a module that was not created is an ordinary failed
  // expectation.
  return m && typeid(*m) == typeid(T);
}

// Table test: a row gives the id to look up, the flags, the plugs in order and the class of the
// DSP object. The order of the plugs matters because other code reaches them by index:
// MonitorGraph in test_monitor.cpp, for example, sets plug 4 (Print Time) and plug 7 (Disp Mode)
// and wires plugs 0, 2, 3 and 9 of "Monitor". Inserting a plug in the middle of a row shifts all
// the later indices.
TEST(MeterTestRegistration, TypesCreateTheirModulesWithTheListedPlugs) {
  // Registration runs before the lookups in the loop, which find the modules by their id text.
  tw::RegisterModules();
  const char* choiceList = "{AUTO}";
  const std::vector<Plug> noPlugs;
  // An empty plugs list means "not checked", not "has no plugs". "Z-Filter obsolete" uses this:
  // its row still checks the flags and that the id creates the same class as "Switch (1->Many)".
  struct Case {
    const char* id;
    int32_t flags;
    std::vector<Plug> plugs;
    // Holds an instance of Is<T>, which keeps the type of the row without making Case a template.
    bool (*isClass)(ug_base*);
    bool docPending;
  } cases[] = {
      {"Switch (1->Many)",
       0x1100,
       {{"Choice", DR_IN, DT_LIST, "0", choiceList, 0},
        {"Input", DR_IN, DT_AUDIO, "0", "", 0x200},
        {"Spare Output", DR_OUT, DT_AUDIO, "", "", 0x4C}},
       &Is<ug_switch>,
       false},
      {"Z-Filter obsolete", 0x1100, {}, &Is<ug_switch>, false},
      {"Switch (Many->1)",
       0x1100,
       {{"Choice", DR_IN, DT_LIST, "0", choiceList, 0},
        {"Output", DR_OUT, DT_AUDIO, "", "", 0},
        {"Spare Input", DR_IN, DT_AUDIO, "", "", 0x24C}},
       &Is<ug_switch2>,
       false},
      {"OS Command",
       0x1100,
       {{"Trigger in", DR_IN, DT_AUDIO, "0", "", 1}, {"Command", DR_IN, DT_TEXT, "", "", 0}},
       &Is<ug_system_command>,
       false},
      {"Monitor",
       0x1180,
       {{"MIDI In", DR_IN, DT_MIDI, "", "", 0},
        {"Channel", DR_IN, DT_LIST, "-1", kMidiChannelList, 3},
        {"Signal in", DR_IN, DT_AUDIO, "0", "", 512},
        {"Signal Out", DR_OUT, DT_AUDIO, "", "", 0},
        {"Print Time", DR_PARAMETER, DT_DOUBLE, "0", "", 0},
        {"Print Input Stat Changes", DR_PARAMETER, DT_BOOL, "1", "", 0},
        {"Print 'tick' processing", DR_PARAMETER, DT_BOOL, "0", "", 0},
        {"Disp Mode", DR_IN, DT_LIST, "2", "Func List, Func Changes, In Voltage, Denormal Count", 0},
        {"Use Trace Window", DR_PARAMETER, DT_BOOL, "0", "", 0},
        {"Engine Overload test", DR_PARAMETER, DT_BOOL, "0", "", 0}},
       &Is<ug_monitor>,
       false},  // its console twin comes with the control modules
      {"Freq Response Test",
       0x1100,
       {{"Signal in", DR_IN, DT_AUDIO, "0", "", 512},
        {"Osc Freq", DR_OUT, DT_AUDIO, "", "", 0},
        {"Flt Freq", DR_OUT, DT_AUDIO, "", "", 0},
        {"Number of test points", DR_PARAMETER, DT_DOUBLE, "20", "", 0}},
       &Is<UFreqResp>,
       false},  // its display comes with the control modules
      {"Thrasher",
       0x1100,
       {{"Signal in", DR_IN, DT_AUDIO, "0", "", 1},
        {"Freq", DR_OUT, DT_AUDIO, "", "", 1},
        {"Resonance", DR_OUT, DT_AUDIO, "", "", 1},
        {"Number of test points", DR_PARAMETER, DT_DOUBLE, "20", "", 0}},
       &Is<UThrasher>,
       false},
      {"Freq Analyser",
       0x1180,
       {{"Signal in", DR_IN, DT_AUDIO, "0", "", 0x200},
        {"Frequency Scale", DR_PARAMETER, DT_LIST, "1", "Linear, Log", 0}},
       &Is<ug_freq_anal>,
       false},
      {"GenProg",
       0x1100,
       {{"Original", DR_IN, DT_AUDIO, "0", "", 0x200},
        {"Clone", DR_IN, DT_AUDIO, "0", "", 0x200},
        {"Mode", DR_PARAMETER, DT_LIST, "0", "Program,Compare", 0}},
       &Is<ug_genprog>,
       false},  // its panel comes with the control modules
      {"GenProg Trigger",
       0x1100,
       {{"MIDI Out(Original)", DR_OUT, DT_MIDI, "", "", 0}, {"MIDI Out(Clone)", DR_OUT, DT_MIDI, "", "", 0}},
       &Is<ug_genprog_trigger>,
       false},
      {"LED Indicator",
       0x1180,
       {{"Signal in", DR_IN, DT_AUDIO, "0", "", 512},
        {"Threshold", DR_IN, DT_AUDIO, "3.333", "100, 0, 10, 0", 512},
        {"Appearance", DR_PARAMETER, DT_LIST, "0", "LED", 0},
        {"MIDI In", DR_IN, DT_MIDI, "0", "", 256},
        {"MIDI Out", DR_OUT, DT_MIDI, "", "", 256}},
       &Is<ug_led>,
       false},
      {"Peak Meter",
       0x1180,
       {{"Signal in", DR_IN, DT_AUDIO, "0", "", 512},
        {"Response", DR_IN, DT_LIST, "0", "Decibel, Linear", 0},
        {"MIDI In", DR_IN, DT_MIDI, "0", "", 256},
        {"MIDI Out", DR_OUT, DT_MIDI, "", "", 256}},
       &Is<ug_peak_meter>,
       false},
  };
  for (const Case& c : cases) {
    // Adds the module id to the failure messages below, since the loop reports the same source
    // lines for all rows.
    SCOPED_TRACE(c.id);
    Module_Info* info = ModuleRegistry::Instance().GetModuleInfo(CString(c.id));
    // Fatal on purpose: info is dereferenced right after. A missing id ends the whole test, so the
    // rows after it are not reported until it is found.
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->IsDspPending());
    // Document classes other than the plain module come from the project
    // layer (the switches'), the control modules (the console, the
    // analysers' displays and the genetic programmer) and the panel (the other display twins).
    EXPECT_EQ(info->IsDocumentPending(), c.docPending);
    // The flags are compared as a whole number, so an extra bit fails the row as much as a missing
    // one.
    EXPECT_EQ(info->GetFlags(), c.flags);
    // The unique_ptr takes over the new object and deletes it at the end of the iteration, before
    // the next row creates its own.
    std::unique_ptr<ug_base> dsp(info->CreateDspObject());
    // A null object gives false here through the check in Is, so the row fails without a crash and
    // the loop goes on.
    EXPECT_TRUE(c.isClass(dsp.get()));
    if (!c.plugs.empty()) tw::test::ExpectPlugs(*info, c.plugs);
  }
  // Index 9 is the tenth plug of the "Monitor" row above, "Engine Overload test". A plug inserted
  // before it means changing this number too.
  const InterfaceObject* overload = ModuleRegistry::Instance().GetModuleInfo(CString("Monitor"))->GetPlug(9);
  // The help text has to name the same length of stall that
  // EngineOverloadTestStallsOncePerSwitchOn in test_monitor.cpp expects, so the two change
  // together.
  EXPECT_NE(overload->GetHelpText().find("300 ms"), std::string::npos) << "the stall is announced";
}

}  // namespace
