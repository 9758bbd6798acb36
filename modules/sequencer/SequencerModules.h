// Binds the pattern sequencers into the module registry: "Step Sequencer"
// (document CStepSeq2) and "Drum Sequencer" (CDrumSeq) both run
// ug_step_sequencer; the documents' panel object and pattern copy dialog
// are installed with them.
//
// Threads: library load / GUI thread, before projects are read. Safe to
// call more than once.
#pragma once

namespace tw {

void RegisterSequencerModules();

}  // namespace tw
