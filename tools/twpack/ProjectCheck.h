// Loading a project before it is packed: twpack refuses a project that the
// plug-in would refuse, with the plug-in loader's own message, rather than
// write a plug-in that cannot start.
//
// Real-time: none of this is for the audio thread (it builds the document).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tw {

// Builds the plug-in over projectBytes through its own entry, as a host
// would (pluginPath is where the plug-in will live), and closes it again.
// False with the loader's messages in error when it is refused.
bool CheckProjectLoads(std::span<const uint8_t> projectBytes, const std::string& pluginPath, std::string& error);

}  // namespace tw
