// Loading a project before it is packed: twpack refuses a project that the
// plug-in would refuse, with the plug-in loader's own message, rather than
// write a plug-in that cannot start, and reports what the plug-in would
// mend or complain about in a project it plays.
//
// Real-time: none of this is for the audio thread (it builds the document).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tw {

// False with a message in error when the bytes cannot be a project of
// this plug-in at all (too short to hold a file version, or a version
// number no project ever carried), so the user is not told that a text or
// library file was "created by a newer version".
bool LooksLikeProject(std::span<const uint8_t> projectBytes, std::string& error);

// Builds the plug-in over projectBytes through its own entry, as a host
// would (pluginPath is where the plug-in will live), then resumes it,
// renders a block, suspends and closes it again. False with the loader's
// messages in error when it is refused; otherwise true, with every message
// the plug-in gave on the way (pins or wires it mended, an engine it could
// not build) in notes. The panel's skins are looked for in skinsFolder,
// the folder beside the packed plug-in, as the packed plug-in will.
bool CheckProjectLoads(std::span<const uint8_t> projectBytes, const std::string& pluginPath,
                       const std::string& skinsFolder, std::string& error, std::vector<std::string>& notes);

}  // namespace tw
