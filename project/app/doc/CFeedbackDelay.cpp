/*
 * Builds a module as two DSP objects and places both. CreateDspObject makes the second half, pairs
 * it with the first and redirects two output plugs; AddToDspContainer, which must run afterwards,
 * adds whatever half m_out then points at.
 */
#include "project/app/doc/CFeedbackDelay.h"

#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "engine/graph/ug_container.h"
#include "engine/modules/ug_feedback_delay.h"

IMPLEMENT_SERIAL(CFeedbackDelay, CUG, 1)

ug_base* CFeedbackDelay::CreateDspObject() {
  // A half from an earlier build belongs to that engine.
  m_out = nullptr;
  ug_base* made = CUG::CreateDspObject();
  auto* in = dynamic_cast<ug_feedback_delay*>(made);
  // Any other object, or null, goes back unchanged, and m_out stays null so that just the base's
  // work is done later.
  if (!in) return made;
  m_out = new ug_feedback_delay_out;
  m_out->CreatePlugs(in->GetDocument());
  PairFeedbackDelay(in, m_out);
  for (const char* name : {"Audio Out", "Delay Time Out"}) {
    UPlug* from = in->GetPlugByName(name);
    UPlug* to = m_out->GetPlugByName(name);
    if (from && to) from->proxy = to;
  }
  return in;
}

void CFeedbackDelay::AddToDspContainer(ug_container* dspContainer, ug_container* patchContainer) {
  CUG::AddToDspContainer(dspContainer, patchContainer);
  if (!m_out || !dspContainer) return;
  dspContainer->AddModule(m_out);
  m_out->patch_control_container = patchContainer;
}

namespace tw {
void RegisterFeedbackDelayClass() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CFeedbackDelay));
  ModuleRegistry::Instance().BindFactories(
      "Feedback Delay", [](Module_Info* t) -> CDocOb* { return new CFeedbackDelay(t); }, nullptr);
}
}  // namespace tw
