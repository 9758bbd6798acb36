// Which skins a packed plug-in will not find: a project's containers name
// their skins, which come from the project itself or from the skins/
// folder beside the plug-in. twpack warns about each that is neither, so
// the user copies the skins along with the plug-in.
//
// Real-time: none of this is for the audio thread (it builds the document).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tw {

// The skins/ folder beside the plug-in written as outPath.
std::string SkinsFolderBeside(const std::string& outPath);

// The warnings for the project packed as outPath: one line for each skin
// that the project uses, does not store, and that outPath's folder has no
// skins/<name>/ folder for ("default" is then taken from the copy built
// into the plug-in, which the line says). Empty when every skin will be
// found or the project does not load.
std::vector<std::string> MissingSkinWarnings(std::span<const uint8_t> projectBytes, const std::string& outPath);

}  // namespace tw
