#include "modules/display/DisplayModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/display/ug_freq_anal.h"
#include "modules/genprog/ug_genprog.h"
#include "modules/display/ug_led.h"
#include "modules/display/ug_monitor.h"
#include "modules/logic/ug_switch.h"
#include "modules/system/ug_system_command.h"

namespace tw {

void RegisterMeterTestModules() {
  BindDsp<ug_switch>("Switch (1->Many)");
  BindDsp<ug_switch>("Z-Filter obsolete");
  BindDsp<ug_switch2>("Switch (Many->1)");
  BindDsp<ug_system_command>("OS Command");
  BindDsp<ug_monitor>("Monitor");
  BindDsp<UFreqResp>("Freq Response Test");
  BindDsp<UThrasher>("Thrasher");
  BindDsp<ug_freq_anal>("Freq Analyser");
  BindDsp<ug_genprog>("GenProg");
  BindDsp<ug_genprog_trigger>("GenProg Trigger");
  BindDsp<ug_led>("LED Indicator");
  BindDsp<ug_peak_meter>("Peak Meter");
}

}  // namespace tw
