// The plug-in's entry: what the exported `main` / `VSTPluginMain` of
// tw_vst.so does with the host's callback.
//
// The host is asked for its version first (a host answering 0 gets no
// plug-in); then the project is loaded and a TwVst built around it. A
// failed load or construction deletes whatever was built and answers null;
// the failure belongs to that one call, so a later call starts afresh.
//
// Threads: the host's GUI thread.
#pragma once

#include <memory>

#include "platform/vst2/AEffect.h"
#include "tw_vst/VstProject.h"

namespace tw {

// Loads the project the plug-in carries; null when there is none (the user
// has been told why).
typedef std::unique_ptr<IVstProject> (*ProjectLoader)();

AEffect* TwVstEntry(audioMasterCallback audioMaster, ProjectLoader load);

}  // namespace tw
