/*
 * Binds the hosted plug-in's DSP class to the name "VST Plugin" and has its documents registered.
 */
#include "modules/control/HostedPluginModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/control/Ctl_VST_Plugin.h"
#include "modules/control/ug_vst_plugin.h"

namespace tw {

void RegisterHostedPluginModules() {
  BindDsp<ug_vst_plugin>("VST Plugin");
  RegisterHostedPluginDocuments();
}

}  // namespace tw
