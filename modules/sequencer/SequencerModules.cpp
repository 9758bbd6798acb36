/*
 * Ties two registry names to one DSP class, then installs the documents; keeps no state of its
 * own.
 */
#include "modules/sequencer/SequencerModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/sequencer/SequencerDocuments.h"
#include "modules/sequencer/ug_step_sequencer.h"

namespace tw {

void RegisterSequencerModules() {
  BindDsp<ug_step_sequencer>("Step Sequencer");
  BindDsp<ug_step_sequencer>("Drum Sequencer");
  RegisterSequencerDocuments();
}

}  // namespace tw
