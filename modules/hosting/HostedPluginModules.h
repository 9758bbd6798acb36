// Registration of the modules that host other VST 2 plug-ins.
#pragma once

namespace tw {

void RegisterHostedPluginModules();

}  // namespace tw
