/*
 * Builds the host's AEffect from its callback and a project loader; local unique_ptrs own the
 * project and plug-in until success.
 */
#include "tw_vst/TwVstEntry.h"

#include "tw_vst/TwVst.h"

namespace tw {

AEffect* TwVstEntry(audioMasterCallback audioMaster, ProjectLoader load) {
  if (!audioMaster || !load) return nullptr;
  if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  try {
    std::unique_ptr<IVstProject> project = load();
    if (!project) return nullptr;
    bool failed = false;
    auto plugin = std::make_unique<TwVst>(audioMaster, std::move(project), failed);
    if (failed) return nullptr;
    // Ownership ends here, because the plug-in must outlive this call for the returned AEffect to
    // stay valid.
    return plugin.release()->getAeffect();
  } catch (...) {
    // An exception must not unwind into the host's code.
    return nullptr;
  }
}

}  // namespace tw
