/*
 * Connects module names with the classes behind them. Each name gets a DSP class; "Multistage Env"
 * also gets a document, a painter and a row of frame widgets, because it is edited in its own
 * drawing area.
 */
#include "modules/envelopes/EnvelopeGainModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/envelopes/Ctl_Env_Edit.h"
#include "modules/envelopes/EnvelopeEditorPainter.h"
#include "modules/envelopes/ug_envelope.h"
#include "modules/envelopes/ug_pan.h"
#include "modules/envelopes/ug_vca.h"
#include "panel/controls/SelfDrawingControls.h"

namespace tw {

void RegisterEnvelopeAndGainModules() {
  BindDsp<ug_adsr>("ADSR");
  BindDsp<ug_8_stage>("8 Stage Env");
  BindDsp<ug_envelope_ms>("Multistage Env");
  BindDsp<ug_pan>("Pan");
  BindDsp<ug_cross_fade>("X-Mix");
  BindDsp<ug_vca>("VCA");
  BindDsp<ug_clipper>("Clipper");

  RegisterSelfDrawingClasses();
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_Env_Edit));
  // The name must equal the one bound to ug_envelope_ms above, or document and DSP class would
  // belong to different modules.
  ModuleRegistry::Instance().BindFactories("Multistage Env", &MakeDocument<Ctl_Env_Edit>, nullptr);
  panel::RegisterOwnerDrawnPainter<Ctl_Env_Edit>(&panel::PaintEnvelopeEditor);
  panel::RegisterFrameWidgets<Ctl_Env_Edit>(&panel::AddEnvelopeSegmentRow);
}

}  // namespace tw
