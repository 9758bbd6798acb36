/*
 * Binds filter, equaliser, wave shaper and sound card ids to DSP factories by walking a local
 * table into the shared registry.
 */
#include "modules/audio/FilterShaperModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/audio/ug_filter_biquad.h"
#include "modules/audio/ug_filter_eq_parametric.h"
#include "modules/audio/ug_soundcard_io.h"
#include "modules/audio/ug_wave_shaper.h"

namespace tw {

namespace {
template <class T>
ug_base* Make() {
  return new T;
}
}  // namespace

void RegisterFilterShaperModules() {
  struct Binding {
    const char* id;
    ModuleDspFactory factory;
  };
  // Three ids map to ug_filter_biquad, so each of them creates the same class. Adding a module
  // means adding a row.
  const Binding bindings[] = {
      {"Moog Filter", &Make<ug_filter_biquad>},
      {"Filter2 obsolete", &Make<ug_filter_biquad>},
      {"Filter obs", &Make<ug_filter_biquad>},
      {"Parametric EQ", &Make<ug_filter_eq_parametric>},
      {"WaveShaper", &Make<ug_wave_shaper>},
      {"WaveShaper2", &Make<ug_wave_shaper2>},
      {"Sound In", &Make<ug_soundcard_in>},
      {"Sound Out", &Make<ug_soundcard_out>},
  };
  ModuleRegistry& registry = ModuleRegistry::Instance();
  // The table may be local because each id is passed on as a CString and each factory as a
  // function pointer.
  for (const Binding& b : bindings) registry.BindFactories(CString(b.id), nullptr, b.factory);
}

}  // namespace tw
