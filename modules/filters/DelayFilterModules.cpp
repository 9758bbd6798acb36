/*
 * Ties registry names to the DSP classes of the delays and the basic filters, one BindDsp call per
 * name. Two names share ug_delay, so a module of either type runs the same code.
 */
#include "modules/filters/DelayFilterModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/filters/ug_delay.h"
#include "modules/filters/ug_denormal_stop.h"
#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_allpass.h"
#include "modules/filters/ug_filter_sv.h"

namespace tw {

void RegisterDelayFilterModules() {
  BindDsp<ug_delay>("Delay");
  BindDsp<ug_delay>("MIDI Adder(obsolete)");
  BindDsp<ug_delay2>("Delay2");
  BindDsp<ug_denormal_stop>("Denormal Cleaner");
  BindDsp<ug_filter_1pole>("1 Pole LP");
  BindDsp<ug_filter_1pole_hp>("1 Pole HP");
  BindDsp<ug_filter_allpass>("All Pass");
  BindDsp<ug_filter_sv>("SV Filter");
}

}  // namespace tw
