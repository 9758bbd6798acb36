// The host side of add-on modules.
//
// An add-on module lives in a shared library built on the add-on SDK
// (tw_sdk/TWAddOn.h). The library is known to the engine only through the
// C interface of that header: exported functions that make module parts,
// small structures owned by the library, dispatchers (host -> part, DSP_*
// opcodes) and a host callback (part -> host, HOST_* opcodes).
//
// How the pieces fit:
// - Module_Info_Plugin (Module_Info_Plugin.h) is the registry's type record
//   of one add-on module. RegisterAddOnFile loads a library file, asks it
//   for its modules (SDK 2: getModuleProperties for 0, 1, 2 ... until the
//   answer is 0; SDK 1: the one module behind main), registers one type per
//   module under the module's unique id and frees the library again. The
//   record loads the library once more when the first DSP or GUI part is
//   made and keeps it until Reload or its own destruction (process exit).
// - ug_plugin and ug_plugin2 (ug_plugin.h) are the engine modules that run
//   the DSP part of an SDK 1 and an SDK 2 module inside a graph. They turn
//   the engine's life cycle, blocks, plug-state and MIDI events, sleep and
//   wake, voice clones and "sdk" messages into dispatcher opcodes and
//   processing calls, and answer the part's host callback.
// - The GUI part of an SDK 2 module belongs to its document object (the
//   project area); the record only makes it (MakeGuiModule).
//
// What the wrappers need of the application beyond tw::IEngineApp (time
// info, VST host calls, shared tables, full paths) is its DSP-to-UI port
// (tw::IDspToUiPort in engine/master/EngineApp.h); the application implements
// both. Without it, messages from DSP parts to the GUI side are dropped.
//
// Threads: registration, loading and part creation run on the GUI thread
// (graph build included); processing, events and the host callback of DSP
// parts run on the audio thread.
#pragma once

#include <cstdint>

#include "engine/master/EngineApp.h"

namespace tw {

// The application as the add-on wrappers see it: its DSP-to-UI port.
using IAddOnHostApp = IDspToUiPort;

// The message id of "sdk" messages between the two parts of an SDK 2
// module (the three-character constant 'sdk'). Body: int32 message id,
// int32 byte count, the bytes.
constexpr int32_t AddOnSdkMessageId() { return ('s' << 16) | ('d' << 8) | 'k'; }

}  // namespace tw
