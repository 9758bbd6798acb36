// Binds the DSP classes of this area into the module registry: "VST Input"
// (ug_vst_in), "VST Output" (ug_vst_out), "Control Plugs"
// (ug_control_plugs), and through each family's own registration the
// oscillators, SoundFont modules, delays and filters, shapers and sound-card
// modules, wave players and writers, envelopes and gain modules. The
// registry lists every built-in type from the
// start with its DSP class marked as built later; binding makes the types
// creatable and fills their plug lists from a DSP object.
//
// Threads: library load / GUI thread, before projects are read. Safe to
// call more than once.
#pragma once

namespace tw {

void RegisterAudioModules();

}  // namespace tw
