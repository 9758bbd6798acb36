// Binds the DSP classes of this area into the module registry: "MIDI
// Automator" (ug_midi_automator) and "MIDI Automator Output"
// (ug_midi_automator_out). The registry lists every built-in type from the
// start with its DSP class marked as built later; binding makes the types
// creatable and fills their plug lists from a DSP object.
//
// Threads: library load / GUI thread, before projects are read. Safe to
// call more than once.
#pragma once

namespace tw {

void RegisterControlModules();

}  // namespace tw
