/*
 * Fills the module registry for the control modules through one call to RegisterControlModules.
 * The two MIDI automator DSP classes are bound here directly, while the other groups bring their
 * own register functions. Some of these hand on to further ones, as RegisterUiModules does to six.
 * A new group needs its call added to this list.
 */
#include "modules/control/ControlModules.h"

#include "engine/registry/BuiltInModules.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/control/AnalyserDisplays.h"
#include "modules/control/Ctl_GenProg.h"
#include "modules/control/HostedPluginModules.h"
#include "modules/control/LogicMathModules.h"
#include "modules/control/MeterTestModules.h"
#include "modules/control/MidiModules.h"
#include "modules/control/SelfDrawingControlDocuments.h"
#include "modules/control/UiModules.h"
#include "modules/control/SequencerModules.h"
#include "modules/control/PanelControlModules.h"
#include "modules/control/PatchMemDsp.h"
#include "modules/control/ug_midi_automator.h"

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
