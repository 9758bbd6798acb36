// The one registration point of the module families. Each family folder
// (modules/<family>/) has one Register...Modules call that registers its
// module types: the DSP class, the document class and, for a module that
// draws itself, its painter. RegisterModules runs every family: the
// built-in types, host IO, oscillators, SoundFont, filters, wave files,
// envelopes and gain, MIDI, sequencers, logic and math, displays, the
// genetic programmer, system commands, hosted plug-ins, panel controls,
// GUI-thread modules and patch memory. The plug-in runs it at start-up;
// tests run it too. The families are registered once per registry: a later
// call, from any thread, changes nothing, and a call made while another
// thread registers waits until the tables are complete. After that the
// tables the families fill (module types, classes, painters) are only read.
//
// Any thread, before the projects it loads.
#pragma once

namespace tw {
void RegisterModules();
}  // namespace tw
