/*
 * Binds the plug-in and sound-card input and output DSP classes to their module names when
 * RegisterIoModules is called.
 */
#include "modules/io/IoModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/io/ug_soundcard_io.h"
#include "modules/io/ug_vst_in.h"
#include "modules/io/ug_vst_out.h"

namespace tw {

void RegisterIoModules() {
  BindDsp<ug_vst_in>("VST Input");
  BindDsp<ug_vst_out>("VST Output");
  BindDsp<ug_soundcard_in>("Sound In");
  BindDsp<ug_soundcard_out>("Sound Out");
}

}  // namespace tw
