// Where a plug-in finds the project it plays.
//
// A packed plug-in carries its project as the resource of type "TW1" and
// id 165 in its own file, scrambled (ProjectScramble.h). A plug-in file
// without that resource reads the ".dat" file beside it instead: the
// plug-in's path without its extension plus ".dat", stored in the clear.
//
// Real-time: not for the audio thread (reads files, allocates).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/ResourceTable.h"

namespace tw {

enum class ProjectSourceKind { Resource, DataFile };

struct ProjectBytes {
  std::vector<uint8_t> bytes;  // ready to read (unscrambled)
  ProjectSourceKind kind = ProjectSourceKind::Resource;
  std::string path;  // the ".dat" file read, when one was
};

// The ".dat" name for a plug-in path.
std::string ProjectDataFileFor(const std::string& pluginPath);

// Reads the project from resources (the plug-in's own table), else from
// the ".dat" file beside pluginPath. On failure returns false and sets
// message to the text the user is shown.
bool LoadProjectBytes(const platform::ResourceTable& resources, const std::string& pluginPath, ProjectBytes& out,
                      std::string& message);

}  // namespace tw
