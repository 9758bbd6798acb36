// Binds the pattern sequencers' DSP class into the module registry: "Step
// Sequencer" and "Drum Sequencer" both run ug_step_sequencer.
//
// Threads: library load / GUI thread, before projects are read. Safe to
// call more than once.
#pragma once

namespace tw {

void RegisterSequencerModules();

}  // namespace tw
