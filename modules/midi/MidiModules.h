// Binds the MIDI modules into the module registry: "MIDI Automator" and
// "MIDI Automator Output", "MIDI In", "MIDI Filter", "Controllers", "Midi to CV", "Drum Trigger", "Trigger to
// MIDI", "MIDI Adder2", "KeyBoard", "MIDI Monitor", "MIDI Player", "MIDI
// Out" and "MIDI Recorder", with the documents of the automator
// (CMidiAutomator) and of the panel keyboard (Ctl_Keyboard2, and its
// painter). Called by RegisterModules.
//
// Threads: library load / GUI thread, before projects are read.
#pragma once

namespace tw {

void RegisterMidiModules();

}  // namespace tw
