/*
 * Ties three module names to their DSP classes, and two of them also to a document class. A single
 * painter, bound to the documents' shared base class, draws both of those panels.
 */
#include "modules/soundfont/SoundFontModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/soundfont/Ctl_Soundfont_base.h"
#include "modules/soundfont/SoundFontSelectorPainter.h"
#include "modules/soundfont/ug_osc_sf.h"
#include "modules/soundfont/ug_sample_player2.h"
#include "panel/controls/SelfDrawingControls.h"

namespace tw {

void RegisterSoundFontModules() {
  BindDsp<ug_osc_sf>("Soundfont Oscillator");
  BindDsp<ug_sample_player2>("Soundfont Player");
  BindDsp<ug_sample_player>("Sample Player obsolete");

  RegisterSelfDrawingClasses();
  for (const CRuntimeClass* cls :
       {RUNTIME_CLASS(Ctl_Soundfont_base), RUNTIME_CLASS(Cosc_sf), RUNTIME_CLASS(Ctl_SamplePlay2)})
    CRuntimeClass::RegisterClass(cls);
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories("Soundfont Oscillator", &MakeDocument<Cosc_sf>, nullptr);
  registry.BindFactories("Soundfont Player", &MakeDocument<Ctl_SamplePlay2>, nullptr);
  // The two unnamed ints go unused because the selector draws at fixed coordinates.
  panel::RegisterOwnerDrawnPainter<Ctl_Soundfont_base>(
      [](Ctl_Soundfont_base& sf, SkinInfo* skin, CDC& dc, int, int) { panel::PaintSoundFontSelector(sf, skin, dc); });
}

}  // namespace tw
