// The Windows forms of three of qn-0's framework operations, chosen at
// build time with QN_WINDOWS_FORMS (the plug-in installs them before it
// builds its core); the rest of the program is the same on every platform.
//  - the preset folder scan reads nothing and returns 0;
//  - a preset is saved as "<name>.pre" in the process's current folder
//    (the folder argument is only logged);
//  - the preferences file is "<Windows directory>\<product>.dat"; without a
//    Windows directory there is no preferences file at all.
// Here the Windows directory comes from the stand-in in WinDirectory.h, and
// the Windows separator is turned into '/' before the name reaches the file
// system.
//
// Not for the audio thread (files).
#pragma once

#include "synth/plugin/pluginCore.h"

namespace qn::win
{
const qn::PlatformForms& windowsForms();

int slurpDirectory(pluginCore& core, char* folder, char* parent);
bool savePreset(pluginCore& core, const char* folder, const char* name);
int prefFileSpecSet(char* path, const char* productName);
} // namespace qn::win
