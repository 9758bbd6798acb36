/*
 * Binds the envelope, pan, mix, gain and clipper ids to their DSP classes in the shared registry.
 * No module is created until a stored factory is called.
 */
#include "modules/audio/EnvelopeGainModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/audio/ug_envelope.h"
#include "modules/audio/ug_pan.h"
#include "modules/audio/ug_vca.h"

namespace tw {

namespace {
// Gives each class a factory of one common type, returning a new object through its ug_base
// pointer.
template <class T>
ug_base* Make() {
  return new T;
}
}  // namespace

void RegisterEnvelopeAndGainModules() {
  ModuleRegistry& r = ModuleRegistry::Instance();
  r.BindFactories(CString("ADSR"), nullptr, &Make<ug_adsr>);
  r.BindFactories(CString("8 Stage Env"), nullptr, &Make<ug_8_stage>);
  r.BindFactories(CString("Multistage Env"), nullptr, &Make<ug_envelope_ms>);
  r.BindFactories(CString("Pan"), nullptr, &Make<ug_pan>);
  r.BindFactories(CString("X-Mix"), nullptr, &Make<ug_cross_fade>);
  r.BindFactories(CString("VCA"), nullptr, &Make<ug_vca>);
  r.BindFactories(CString("Clipper"), nullptr, &Make<ug_clipper>);
}

}  // namespace tw
