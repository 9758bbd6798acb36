// Binds the pattern sequencers into the module registry: "Step Sequencer"
// (document CStepSeq2) and "Drum Sequencer" (CDrumSeq) both run
// ug_step_sequencer.
//
// Threads: library load / GUI thread, before projects are read. Safe to
// call more than once.
#pragma once

namespace tw {

void RegisterSequencerModules();

}  // namespace tw
