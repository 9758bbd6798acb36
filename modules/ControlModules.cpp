#include "modules/ControlModules.h"

#include "engine/registry/BuiltInModules.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/display/AnalyserDisplays.h"
#include "modules/genprog/Ctl_GenProg.h"
#include "modules/hosting/HostedPluginModules.h"
#include "modules/logic/LogicMathModules.h"
#include "modules/display/DisplayModules.h"
#include "modules/midi/MidiModules.h"
#include "modules/display/SelfDrawingControlDocuments.h"
#include "modules/controls/UiModules.h"
#include "modules/sequencer/SequencerModules.h"
#include "modules/controls/PanelControlModules.h"
#include "modules/patchmem/PatchMemDsp.h"
#include "modules/midi/ug_midi_automator.h"

namespace tw {

void RegisterControlModules() {
  RegisterBuiltInModules();
  BindDsp<ug_midi_automator>("MIDI Automator");
  BindDsp<ug_midi_automator_out>("MIDI Automator Output");
  RegisterMeterTestModules();
  RegisterLogicMathModules();
  RegisterMidiModules();
  RegisterSequencerModules();
  RegisterHostedPluginModules();
  RegisterPanelControlModules();
  RegisterSelfDrawingControlDocuments();
  RegisterUiModules();
  RegisterAnalyserDisplays();
  RegisterGenProg();
  RegisterPatchMemDsp();
}

}  // namespace tw
