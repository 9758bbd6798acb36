/*
 * Binds the delay, denormal and filter module ids to functions that create their DSP objects.
 * Registration only stores function pointers in the shared registry; a module is built when its
 * factory is called.
 */
#include "modules/audio/DelayFilterModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/audio/ug_delay.h"
#include "modules/audio/ug_denormal_stop.h"
#include "modules/audio/ug_filter_1pole.h"
#include "modules/audio/ug_filter_allpass.h"
#include "modules/audio/ug_filter_sv.h"

namespace tw {

namespace {
// One plain function per class, all with the same signature. The caller receives a newly allocated
// object.
template <class T>
ug_base* Make() {
  return new T;
}
}  // namespace

void RegisterDelayFilterModules() {
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories(CString("Delay"), nullptr, &Make<ug_delay>);
  // This id creates the same class as "Delay".
  registry.BindFactories(CString("MIDI Adder(obsolete)"), nullptr, &Make<ug_delay>);
  registry.BindFactories(CString("Delay2"), nullptr, &Make<ug_delay2>);
  registry.BindFactories(CString("Denormal Cleaner"), nullptr, &Make<ug_denormal_stop>);
  registry.BindFactories(CString("1 Pole LP"), nullptr, &Make<ug_filter_1pole>);
  registry.BindFactories(CString("1 Pole HP"), nullptr, &Make<ug_filter_1pole_hp>);
  registry.BindFactories(CString("All Pass"), nullptr, &Make<ug_filter_allpass>);
  registry.BindFactories(CString("SV Filter"), nullptr, &Make<ug_filter_sv>);
}

}  // namespace tw
