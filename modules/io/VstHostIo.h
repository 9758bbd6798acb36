// How the plug-in's host IO modules meet the plug-in object.
//
// Every tw_vst project gets one "VST Input" (ug_vst_in) and one "VST Output"
// (ug_vst_out) module, wired to its top module. The plug-in object hands
// them the host's buffer pointers before each host block, writes the host's
// MIDI on the input module's "MIDI Out" plug and, after the block, takes
// the MIDI that reached the output module and sends it to the host.
//
// The modules find the plug-in object through their master: the
// application object that owns the master (tw::IEngineApp) also offers
// this interface. Each module registers itself when it opens and withdraws
// when it closes or is destroyed, so the plug-in object never hands
// buffers to a module that is not open. Registration happens while no
// block is processed (engine Init and destruction on the GUI thread).
#pragma once

class ug_vst_in;
class ug_vst_out;
class TwAudioMaster;

namespace tw {

class IVstHostIo {
public:
  virtual ~IVstHostIo() = default;
  // A module registers itself when it opens.
  virtual void RegisterInputModule(ug_vst_in* module) = 0;
  virtual void RegisterOutputModule(ug_vst_out* module) = 0;
  // A module withdraws when it closes or goes; the plug-in object forgets
  // it only when it is the one registered (an old engine going after a new
  // one opened must not clear the new modules).
  virtual void WithdrawInputModule(ug_vst_in* module) = 0;
  virtual void WithdrawOutputModule(ug_vst_out* module) = 0;
  // A module whose output lags its input by `samples` says so when it
  // opens and withdraws when it closes or goes (same thread as above); the
  // plug-in object tells the host the largest lag.
  virtual void RegisterLatency(const void* /*module*/, int /*samples*/) {}
  virtual void WithdrawLatency(const void* /*module*/) {}
};

// The plug-in object behind a master, or null when the master's
// application offers none (a test graph, a project without a plug-in).
IVstHostIo* FindVstHostIo(TwAudioMaster* master);

}  // namespace tw
