// Registers the module families of the control side (MIDI, sequencers,
// logic, display, the genetic programmer, system commands, hosted
// plug-ins, panel controls and patch memory), each through its own
// registration call. The registry lists every built-in type from the start
// with its DSP class marked as built later; binding makes the types
// creatable and fills their plug lists from a DSP object.
//
// Threads: library load / GUI thread, before projects are read. Safe to
// call more than once.
#pragma once

namespace tw {

void RegisterControlModules();

}  // namespace tw
