/*
 * Binds DSP classes to module names and calls the functions that bind document classes to names.
 */
#include "modules/display/DisplayModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/display/AnalyserDisplays.h"
#include "modules/display/Ctl_LED.h"
#include "modules/display/SelfDrawingControlDocuments.h"
#include "modules/display/ug_freq_anal.h"
#include "modules/display/ug_led.h"
#include "modules/display/ug_monitor.h"
#include "modules/display/ug_peak_det.h"
#include "modules/display/ug_volt_meter.h"

namespace tw {

void RegisterDisplayModules() {
  BindDsp<ug_monitor>("Monitor");
  BindDsp<UFreqResp>("Freq Response Test");
  BindDsp<UThrasher>("Thrasher");
  BindDsp<ug_freq_anal>("Freq Analyser");
  BindDsp<ug_led>("LED Indicator");
  BindDsp<ug_peak_meter>("Peak Meter");
  // Uses the same names, "LED Indicator" and "Peak Meter", as the two bindings above; a name
  // changed in one place must change in the other.
  RegisterIndicatorDocuments();
  BindDsp<ug_volt_meter>("Volt Meter");
  BindDsp<ug_peak_det>("Peak Follower");
  RegisterAnalyserDisplays();
  // Also binds a document to "MIDI Monitor", a name given no DSP class in this function.
  RegisterSelfDrawingControlDocuments();
}

}  // namespace tw
