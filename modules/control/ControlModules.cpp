#include "modules/control/ControlModules.h"

#include "engine/registry/BuiltInModules.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/control/ug_midi_automator.h"

namespace tw {

namespace {
ug_base* MakeMidiAutomator() { return new ug_midi_automator; }
ug_base* MakeMidiAutomatorOut() { return new ug_midi_automator_out; }
}  // namespace

void RegisterControlModules() {
  RegisterBuiltInModules();
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories(CString("MIDI Automator"), nullptr, &MakeMidiAutomator);
  registry.BindFactories(CString("MIDI Automator Output"), nullptr, &MakeMidiAutomatorOut);
}

}  // namespace tw
