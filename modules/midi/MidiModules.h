// Binds the MIDI modules of this area into the module registry: "MIDI In",
// "MIDI Filter", "Controllers", "Midi to CV", "Drum Trigger", "Trigger to
// MIDI", "MIDI Adder2", "KeyBoard", "MIDI Monitor", "MIDI Player", "MIDI
// Out" and "MIDI Recorder". Called by RegisterControlModules.
//
// Threads: library load / GUI thread, before projects are read.
#pragma once

namespace tw {

void RegisterMidiModules();

}  // namespace tw
