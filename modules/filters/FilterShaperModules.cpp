/*
 * Ties registry names to the DSP classes of the biquad and parametric filters, the wave shapers
 * and the sound-card input and output. Three names share ug_filter_biquad, so each of them makes
 * the same class.
 */
#include "modules/filters/FilterShaperModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/filters/ug_filter_biquad.h"
#include "modules/filters/ug_filter_eq_parametric.h"
#include "modules/io/ug_soundcard_io.h"
#include "modules/filters/ug_wave_shaper.h"

namespace tw {

void RegisterFilterShaperModules() {
  BindDsp<ug_filter_biquad>("Moog Filter");
  BindDsp<ug_filter_biquad>("Filter2 obsolete");
  BindDsp<ug_filter_biquad>("Filter obs");
  BindDsp<ug_filter_eq_parametric>("Parametric EQ");
  BindDsp<ug_wave_shaper>("WaveShaper");
  BindDsp<ug_wave_shaper2>("WaveShaper2");
  BindDsp<ug_soundcard_in>("Sound In");
  BindDsp<ug_soundcard_out>("Sound Out");
}

}  // namespace tw
