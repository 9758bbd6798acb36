// Binds the DSP classes of this area into the module registry: "VST Input"
// (ug_vst_in), "VST Output" (ug_vst_out) and "Control Plugs"
// (ug_control_plugs). The registry lists every built-in type from the
// start with its DSP class marked as built later; binding makes the types
// creatable and fills their plug lists from a DSP object.
//
// Threads: library load / GUI thread, before projects are read. Safe to
// call more than once.
#pragma once

namespace tw {

void RegisterAudioModules();

}  // namespace tw
