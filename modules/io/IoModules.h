// Registration of the in/out family: the plug-in's own inputs and outputs
// to its host ("VST Input", "VST Output") and the sound-card modules
// ("Sound In", "Sound Out").
#pragma once

namespace tw {

// Binds their DSP classes. GUI thread, after RegisterBuiltInModules; safe
// to call again.
void RegisterIoModules();

}  // namespace tw
