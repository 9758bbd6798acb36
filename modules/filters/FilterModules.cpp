/*
 * Registers the filter family: first a DSP class for each module name, then, for the two wave
 * shapers, the document classes, the factories that make them and the painters that draw them.
 * WaveShaper2 also gets a frame widget, its formula line. Three names share ug_filter_biquad and
 * two share ug_delay, so modules of those types run the same DSP code.
 */
#include "modules/filters/FilterModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/filters/Ctl_WaveShape.h"
#include "modules/filters/WaveShapePainter.h"
#include "modules/filters/ug_delay.h"
#include "modules/filters/ug_denormal_stop.h"
#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_allpass.h"
#include "modules/filters/ug_filter_biquad.h"
#include "modules/filters/ug_filter_eq_parametric.h"
#include "modules/filters/ug_filter_sv.h"
#include "modules/filters/ug_wave_shaper.h"
#include "panel/controls/SelfDrawingControls.h"

namespace tw {

void RegisterFilterModules() {
  BindDsp<ug_delay>("Delay");
  BindDsp<ug_delay>("MIDI Adder(obsolete)");
  BindDsp<ug_delay2>("Delay2");
  BindDsp<ug_denormal_stop>("Denormal Cleaner");
  BindDsp<ug_filter_1pole>("1 Pole LP");
  BindDsp<ug_filter_1pole_hp>("1 Pole HP");
  BindDsp<ug_filter_allpass>("All Pass");
  BindDsp<ug_filter_sv>("SV Filter");
  BindDsp<ug_filter_biquad>("Moog Filter");
  BindDsp<ug_filter_biquad>("Filter2 obsolete");
  BindDsp<ug_filter_biquad>("Filter obs");
  BindDsp<ug_filter_eq_parametric>("Parametric EQ");
  BindDsp<ug_wave_shaper>("WaveShaper");
  BindDsp<ug_wave_shaper2>("WaveShaper2");

  RegisterSelfDrawingClasses();
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_WaveShape));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_WaveShape2));
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories("WaveShaper", &MakeDocument<Ctl_WaveShape>, nullptr);
  registry.BindFactories("WaveShaper2", &MakeDocument<Ctl_WaveShape2>, nullptr);
  // Ctl_WaveShape2 derives from Ctl_WaveShape but needs a painter of its own, since its text is a
  // formula and not a list of points.
  panel::RegisterOwnerDrawnPainter<Ctl_WaveShape>(&panel::PaintWaveShape);
  panel::RegisterOwnerDrawnPainter<Ctl_WaveShape2>(&panel::PaintWaveShapeFormula);
  panel::RegisterFrameWidgets<Ctl_WaveShape2>(&panel::AddFormulaLine);
}

}  // namespace tw
