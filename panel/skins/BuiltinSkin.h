// The default skin built into the library: the panel's last place to look.
//
// The build carries every file of assets/skins/default in the library
// (tw_embed_files). A plug-in copied without the skins folder
// beside it still draws its panel: BuiltinSkinsFolder writes these files
// once into a per-user folder named after their contents
// ($XDG_DATA_HOME/tonewright/builtin-skins/<hash>/default/) and the skin
// registry reads the default skin from there.
//
// Real-time: not for the audio thread (file system access, allocation).
#pragma once

#include <string>
#include <vector>

#include "platform/win/EmbeddedFiles.h"

namespace tw {

using platform::EmbeddedFile;

// The default skin's files (generated source).
const std::vector<EmbeddedFile>& BuiltinDefaultSkinFiles();

// A skins folder (trailing '/') whose "default" folder holds the built-in
// default skin, written there when missing or different; empty when it
// cannot be written (error says why).
std::string BuiltinSkinsFolder(std::string* error = nullptr);

}  // namespace tw
