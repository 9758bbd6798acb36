// The file a piece of code was loaded from.
//
// A plug-in finds its own file (to read its resource section, or files that
// lie beside it) by asking the dynamic linker which loaded object holds an
// address of its own code. tw_win is a static library linked into each
// plug-in, so ThisModulePath answers for the plug-in (or program) it was
// linked into.
//
// Real-time: not for the audio thread (asks the dynamic linker, allocates).
#pragma once

#include <string>

namespace platform {

// Absolute path of the loaded object (shared library or program) that holds
// address; empty when no loaded object holds it.
std::string ModulePathOf(const void* address);

// Absolute path of the module tw_win was linked into.
std::string ThisModulePath();

// The folder of ThisModulePath with a trailing '/'.
std::string ThisModuleFolder();

// Absolute path of the object a dlopen handle refers to; empty on failure.
std::string ModulePathOfHandle(void* handle);

}  // namespace platform
