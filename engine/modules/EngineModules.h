// The engine's own module types: the ones a graph build or the engine
// itself creates by type id through the container's factory table
// (tw::CreateDspModule): the summing modules inserted where signals meet,
// the voice monitor, the feedback delay, the plain note source and a
// container's hidden patch-parameter setter and watcher.
//
// The factory table registers them the first time it is used, so a
// container can make them without any start-up call; module families
// register their own types the same way (RegisterDspFactory).
//
// Build thread.
#pragma once

namespace tw {

// Type ids of the hidden patch-parameter modules (they are not module
// types a project names, so only the factory table knows them).
inline constexpr const char* kPatchParamSetterId = "Patch Param Setter";
inline constexpr const char* kPatchParamWatcherId = "Patch Param Watcher";

// Registers the DSP factories of the engine's own module types.
void RegisterEngineModules();

}  // namespace tw
