// Binds the switch, command, monitor, test, analyser and display modules
// into the module registry: "Switch (1->Many)" and "Z-Filter obsolete"
// (ug_switch), "Switch (Many->1)" (ug_switch2), "OS Command"
// (ug_system_command), "Monitor" (ug_monitor), "Freq Response Test"
// (UFreqResp), "Thrasher" (UThrasher), "Freq Analyser" (ug_freq_anal),
// "GenProg" (ug_genprog), "GenProg Trigger" (ug_genprog_trigger), "LED
// Indicator" (ug_led) and "Peak Meter" (ug_peak_meter). Their document
// classes stay as the registry rows name them (the panel provides the
// display twins).
//
// Threads: library load / GUI thread, before projects are read. Safe to
// call more than once.
#pragma once

namespace tw {

void RegisterMeterTestModules();

}  // namespace tw
