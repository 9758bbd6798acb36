/*
 * Ties the name of each MIDI module to the class that runs its DSP, and registers the document
 * classes of the automator and the panel keyboard. The strings are the registry's keys, so a
 * change of spelling or case, as in "Midi to CV", would bind a class to another name.
 */
#include "modules/midi/MidiModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_container.h"
#include "modules/midi/CMidiAutomator.h"
#include "modules/midi/Ctl_Keyboard2.h"
#include "modules/midi/MidiInputModules.h"
#include "modules/midi/SmallMidiModules.h"
#include "modules/midi/ug_drum_trigger.h"
#include "modules/midi/ug_midi_automator.h"
#include "modules/midi/ug_midi_player.h"
#include "modules/midi/ug_midi_recorder.h"
#include "modules/midi/ug_midi_to_cv.h"

namespace tw {

void RegisterMidiModules() {
  BindDsp<ug_midi_automator>("MIDI Automator");
  BindDsp<ug_midi_automator_out>("MIDI Automator Output");
  RegisterMidiAutomatorClass();
  BindDsp<ug_midi_in>("MIDI In");
  BindDsp<ug_midi_filter>("MIDI Filter");
  BindDsp<ug_midi_controllers>("Controllers");
  BindDsp<ug_midi_to_cv>("Midi to CV");
  BindDsp<ug_drum_trigger>("Drum Trigger");
  BindDsp<ug_cv_midi>("Trigger to MIDI");
  // This class is registered by two calls under one name, and both strings have to stay the same.
  BindDsp<ug_adder_midi>("MIDI Adder2");
  // The engine inserts it where MIDI lines meet one input.
  RegisterDspFactory("MIDI Adder2", &MakeDsp<ug_adder_midi>);
  BindDsp<ug_midi_keyboard>("KeyBoard");
  RegisterKeyboardDocuments();
  BindDsp<ug_midi_monitor>("MIDI Monitor");
  BindDsp<ug_midi_player>("MIDI Player");
  BindDsp<ug_midi_out>("MIDI Out");
  BindDsp<ug_midi_recorder>("MIDI Recorder");
}

}  // namespace tw
