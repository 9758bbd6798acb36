/*
 * Ties type ids to functions that each make a new module, so the factory table can create one from
 * its id alone.
 */
#include "engine/modules/EngineModules.h"

#include "engine/modules/ug_notesource.h"
#include "engine/modules/ug_patch_param.h"
#include "engine/modules/ug_adder.h"
#include "engine/graph/ug_container.h"
#include "engine/modules/ug_feedback_delay.h"

namespace tw {

namespace {
// Each instantiation is a plain function whose address can be registered, with the new module
// returned as its ug_base.
template <class T>
ug_base* Make() {
  return new T;
}
}  // namespace

void RegisterEngineModules() {
  RegisterDspFactory("Float Adder", &Make<ug_adder>);
  RegisterDspFactory("Voice Combiner", &Make<ug_voice_combiner>);
  RegisterDspFactory("VoiceMonitor", &Make<ug_voice_monitor>);
  RegisterDspFactory("Feedback Delay", &Make<ug_feedback_delay>);
  RegisterDspFactory("Notesource", &Make<ug_notesource>);
  RegisterDspFactory(kPatchParamSetterId, &Make<ug_patch_param_setter>);
  RegisterDspFactory(kPatchParamWatcherId, &Make<ug_patch_param_watcher>);
}

}  // namespace tw
