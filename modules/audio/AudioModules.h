// Registers the audio module families, each with its DSP classes and,
// where it has them, its documents and painters: the plug-in's inputs and
// outputs and the sound-card modules (modules/io), the oscillators, the
// SoundFont modules, the filters, delays and wave shapers, the wave
// players and writers, the envelopes and gain modules; and "Control
// Plugs" (ug_control_plugs). The registry lists every built-in type from
// the start with its DSP class marked as built later; binding makes the
// types creatable and fills their plug lists from a DSP object.
//
// Threads: library load / GUI thread, before projects are read. Safe to
// call more than once.
#pragma once

namespace tw {

void RegisterAudioModules();

}  // namespace tw
