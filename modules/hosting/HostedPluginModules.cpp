/*
 * Binds the module name "VST Plugin" to its DSP class, then registers the hosting documents.
 */
#include "modules/hosting/HostedPluginModules.h"

#include "engine/registry/ModuleRegistry.h"
#include "modules/hosting/Ctl_VST_Plugin.h"
#include "modules/hosting/ug_vst_plugin.h"

namespace tw {

void RegisterHostedPluginModules() {
  BindDsp<ug_vst_plugin>("VST Plugin");
  RegisterHostedPluginDocuments();
}

}  // namespace tw
