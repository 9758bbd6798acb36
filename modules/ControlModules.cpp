/*
 * Runs the registration calls of the control-side families in a fixed order, with the built-in
 * types first so that they are listed before a family binds to them. It holds no state and has no
 * run-once guard of its own.
 */
#include "modules/ControlModules.h"

#include "engine/registry/BuiltInModules.h"
#include "modules/controls/PanelControlModules.h"
#include "modules/controls/UiModules.h"
#include "modules/display/DisplayModules.h"
#include "modules/genprog/Ctl_GenProg.h"
#include "modules/hosting/HostedPluginModules.h"
#include "modules/logic/LogicMathModules.h"
#include "modules/midi/MidiModules.h"
#include "modules/patchmem/PatchMemDsp.h"
#include "modules/sequencer/SequencerModules.h"
#include "modules/system/ug_system_command.h"

namespace tw {

void RegisterControlModules() {
  RegisterBuiltInModules();
  RegisterMidiModules();
  RegisterSequencerModules();
  RegisterLogicMathModules();
  RegisterDisplayModules();
  RegisterGenProgModules();
  RegisterSystemModules();
  RegisterHostedPluginModules();
  RegisterPanelControlModules();
  RegisterUiModules();
  // RegisterModules calls RegisterPatchMemModules for this family instead.
  RegisterPatchMemDsp();
}

}  // namespace tw
