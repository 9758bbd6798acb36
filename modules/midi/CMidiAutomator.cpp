/*
 * Builds a linked pair of DSP objects and puts both into the same container. CreateDspObject makes
 * and wires the pair, AddToDspContainer adds it later, and m_output carries the second object
 * between the two calls.
 */
#include "modules/midi/CMidiAutomator.h"

#include "engine/registry/BuiltInModules.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "engine/graph/ug_container.h"
#include "platform/win/Resources.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

IMPLEMENT_SERIAL(CMidiAutomator, CUG, 1)

ug_base* CMidiAutomator::CreateDspObject() {
  // An output from an earlier build belongs to that engine.
  m_output = nullptr;
  ug_base* automator = CUG::CreateDspObject();
  if (!automator) return nullptr;
  Module_Info* type = ModuleRegistry::Instance().GetModuleInfo("MIDI Automator Output");
  m_output = type ? type->CreateDspObject() : nullptr;
  // Without an output object the automator is still returned; AddToDspContainer then adds it alone
  // and skips the pairing.
  if (!m_output) return automator;
  m_output->CreatePlugs(automator->GetDocument());
  if (auto* out = dynamic_cast<tw::IAutomatorOutput*>(m_output)) out->SetPartner(automator);
  UPlug* from = automator->GetPlugByName("MIDI Out");
  UPlug* to = m_output->GetPlugByName("MIDI Out");
  if (from && to) from->proxy = to;
  return automator;
}

void CMidiAutomator::AddToDspContainer(ug_container* dspContainer, ug_container* patchContainer) {
  // A disabled automator is left out like any disabled module, without a
  // warning about a module that would not run anyway.
  if (IsDisabled()) return;
  if (dspContainer != patchContainer) {
    tw::DocumentServices(this).ShowMessage(WarningText());
    return;
  }
  CUG::AddToDspContainer(dspContainer, patchContainer);
  ug_base* automator = GetDspObject();
  // Both containers are the same one here, so testing dspContainer covers patchContainer as well.
  if (!m_output || !automator || !dspContainer) return;
  dspContainer->AddModule(m_output);
  m_output->patch_control_container = patchContainer;
  patchContainer->SetMidiAutomation(automator, m_output);
}

// Looks in the module's string resources first, then in the built-in strings, and gives an empty
// string if neither has the text.
CString CMidiAutomator::WarningText() {
  if (std::optional<std::string> s = platform::FindModuleString(kWarningStringId)) return CString(*s);
  const char* builtIn = tw::BuiltInModuleString(kWarningStringId);
  return CString(builtIn ? builtIn : "");
}

namespace tw {
void RegisterMidiAutomatorClass() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CMidiAutomator));
  ModuleRegistry::Instance().BindFactories("MIDI Automator", &tw::MakeDocument<CMidiAutomator>, nullptr);
}
}  // namespace tw
