// The one registration point of the module families. Each family folder
// (modules/<family>/) has one Register...Modules call that registers its
// module types: the DSP class, the document class and, for a module that
// draws itself, its painter. RegisterModules runs every family once, at the
// plug-in's start-up; tests that need one side only call the audio or the
// control half.
//
// GUI thread, before any project loads.
#pragma once

namespace tw {
void RegisterModules();
// Host IO, oscillators, SoundFont, filters, wave files, envelopes and gain.
void RegisterAudioModules();
// MIDI, sequencers, logic and math, displays, the genetic programmer,
// system commands, hosted plug-ins, panel controls, GUI-thread modules and
// patch memory.
void RegisterControlModules();
}  // namespace tw
