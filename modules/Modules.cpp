/*
 * Registers the built-in types and then every module family, in one function that the registry
 * runs through its run-once call. The registry singleton holds the resulting tables; nothing is
 * kept here. A new family needs its call added to the private function, after the built-in types.
 */
#include "modules/Modules.h"

#include "engine/registry/BuiltInModules.h"
#include "engine/registry/ModuleRegistry.h"
#include "engine/modules/ug_control_plugs.h"
#include "modules/controls/PanelControlModules.h"
#include "modules/controls/UiModules.h"
#include "modules/display/DisplayModules.h"
#include "modules/envelopes/EnvelopeGainModules.h"
#include "modules/filters/FilterModules.h"
#include "modules/genprog/Ctl_GenProg.h"
#include "modules/hosting/HostedPluginModules.h"
#include "modules/io/IoModules.h"
#include "modules/logic/LogicMathModules.h"
#include "modules/midi/MidiModules.h"
#include "modules/oscillators/OscillatorModules.h"
#include "modules/patchmem/PatchMemModules.h"
#include "modules/sequencer/SequencerModules.h"
#include "modules/soundfont/SoundFontModules.h"
#include "modules/system/ug_system_command.h"
#include "modules/wave/ug_wave_in.h"

namespace tw {

namespace {

void RegisterEveryFamily() {
  RegisterBuiltInModules();
  // Bound directly to its DSP class here, not through a family call.
  BindDsp<ug_control_plugs>("Control Plugs");
  RegisterIoModules();
  RegisterOscillatorModules();
  RegisterSoundFontModules();
  RegisterFilterModules();
  RegisterWaveModules();
  RegisterEnvelopeAndGainModules();
  RegisterMidiModules();
  RegisterSequencerModules();
  RegisterLogicMathModules();
  RegisterDisplayModules();
  RegisterGenProgModules();
  RegisterSystemModules();
  RegisterHostedPluginModules();
  RegisterPanelControlModules();
  RegisterUiModules();
  RegisterPatchMemModules();
}

}  // namespace

// The function is handed to RunOnce, not called, since the registry's guard against repeated and
// concurrent registration covers only what runs inside it.
void RegisterModules() { ModuleRegistry::Instance().RunOnce(&RegisterEveryFamily); }

}  // namespace tw
