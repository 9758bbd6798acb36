/*
 * Connects module type names to the DSP classes that run them, and gives the two switch types
 * their document class. Each name is a key that must match a built-in row, so it is not free text
 * that can be reworded. Some classes serve more than one name, and changing such a class changes
 * every module bound to it.
 */
#include "modules/logic/LogicMathModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/logic/ug_comparator.h"
#include "modules/logic/ug_float_to_volts.h"
#include "modules/logic/ug_inverter.h"
#include "modules/logic/ug_logic_complex.h"
#include "modules/logic/ug_logic_gate.h"
#include "modules/logic/ug_math_base.h"
#include "modules/logic/ug_monostable.h"
#include "modules/logic/ug_random.h"
#include "modules/logic/ug_sample_hold.h"
#include "modules/logic/ug_switch.h"
#include "modules/logic/ug_voltage_to_enum.h"
#include "modules/logic/ug_volts_to_float.h"
#include "modules/logic/CSwitch.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

namespace tw {

void RegisterLogicMathModules() {
  // Both names run ug_switch, but only the first also gets the CSwitch document factory below.
  BindDsp<ug_switch>("Switch (1->Many)");
  BindDsp<ug_switch>("Z-Filter obsolete");
  BindDsp<ug_switch2>("Switch (Many->1)");
  // Registers the runtime class so that CSwitch can be found by its class name when a project is
  // read.
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CSwitch));
  // Both switch types share one document class.
  for (const char* id : {"Switch (1->Many)", "Switch (Many->1)"})
    ModuleRegistry::Instance().BindFactories(id, &tw::MakeDocument<CSwitch>, nullptr);
  // These five share the ug_generic_1_1 base and differ only in their per-sample formula.
  BindDsp<ug_inverter>("Inverter");
  BindDsp<ug_rectifier>("Rectifier");
  BindDsp<ug_math_ceil>("Ceil");
  BindDsp<ug_math_floor>("Floor");
  BindDsp<ug_denormal_detect>("Denormal Detector");

  BindDsp<ug_logic_AND>("AND Gate");
  BindDsp<ug_logic_OR>("OR Gate");
  BindDsp<ug_logic_XOR>("XOR Gate");
  BindDsp<ug_logic_NAND>("NAND Gate");
  BindDsp<ug_logic_NOR>("NOR Gate");
  BindDsp<ug_logic_not>("NOT Gate");
  // The counters and the shift register build on ug_logic_complex, which evaluates them only when
  // an input crosses a logic threshold.
  BindDsp<ug_logic_Bin_Count>("Binary Counter");
  BindDsp<ug_logic_decade>("Decade Counter");
  BindDsp<ug_logic_shift>("Shift Register");
  BindDsp<ug_logic_counter>("Step Counter");
  BindDsp<ug_logic_counter2>("Step Counter2");

  BindDsp<ug_math_div>("Divide");
  BindDsp<ug_math_mult>("Multiply");
  BindDsp<ug_math_sub>("Subtract");
  // Ring Modulator and Level Adj are the same DSP class under two names.
  BindDsp<ug_multiplier>("Ring Modulator");
  BindDsp<ug_multiplier>("Level Adj");
  BindDsp<ug_quantiser>("Quantiser");

  BindDsp<ug_comparator>("Comparator");
  BindDsp<ug_monostable>("Monostable");
  BindDsp<ug_random>("random");
  BindDsp<ug_sample_hold>("Sample and Hold");

  BindDsp<ug_fixed_values>("Fixed Values");
  BindDsp<ug_float_to_volts>("FloatToVolts");
  BindDsp<ug_volts_to_float>("VoltsToFloat");
  BindDsp<ug_voltage_to_enum>("Voltage To List");
  // Its panel twin (Ctl_VoltMeter) comes with the panel controls; the
  // row stays unavailable for documents until then.
}

}  // namespace tw
