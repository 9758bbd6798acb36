// ug_container: the DSP side of a container (sub-patch).
//
// A container holds its modules in voices (VoiceList), takes its own
// boundary plugs out of the signal path (ResolveIoConnections), gives every
// module of the graph its sort order (SortModules, on the top container),
// keeps 128 lists of panel controls by MIDI controller number, forwards
// program changes to its voices and creates hidden service modules on
// demand (the container IO module, the patch-parameter setter and watcher,
// summing modules and voice monitors).
//
// Build operations run on the build thread while the engine is stopped;
// DispatchController, SendAllControllers, SendToAutomator, HandleEvent and
// MoveControl run on the audio thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/DocumentLink.h"
#include "engine/voices/Voice.h"
#include "engine/graph/ug_base.h"

class ControlTarget;

class ug_container : public VoiceList, public ug_base, public ModuleParent {
public:
  ug_container();
  ~ug_container() override;

  ug_base* Create() override { return new ug_container; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void HandleEvent(ug_event* e) override;
  int Open() override;
  void Close() override;
  ug_base* Clone(CUGLookupList& lookup) override;
  tw::IDspPatchManager* GetPatchManager() override;

  void AddModule(ug_base* m);
  void AddModuleToVoice(int voice, ug_base* m);
  void ResolveIoConnections() override;
  void SortModules();  // throws TwException code 1 on a feedback path
  ug_base* CreateAdder(int32_t datatype) override;
  // A module of an engine type ("Float Adder", "VoiceMonitor", ...) with its
  // plugs and buffers, made for this container (not added to it).
  ug_base* CreateServiceModule(const std::string& typeId) override;
  ug_base* GetIoModule() override;
  ug_base* GetPatchParamSetter() override;
  ug_base* GetPatchParamWatcher();
  Voice* FindVoiceOf(ug_base* m) const override { return VoiceList::FindVoiceOf(m); }
  ug_base* AsModule() override { return this; }

  void MoveControl(ControlTarget* control);
  // One more control may file itself under a controller: every list gets
  // room for all of them. Build thread (allocates).
  void ReserveControlSlot();
  void DispatchController(uint32_t time, int controller, int rpn, int nrpn, float value);
  void SendAllControllers(uint32_t time);
  void SendToAutomator(uint32_t time, int controller, int nrpn, float value);
  const std::vector<ControlTarget*>& ControllerList(int n) const { return m_controller_lists[n]; }

  void SetPatchManager(std::unique_ptr<tw::IDspPatchManager> pm) { m_patch_manager = std::move(pm); }
  // This container's own patch memory, without looking at its parents.
  tw::IDspPatchManager* GetOwnPatchManager() const { return m_patch_manager.get(); }
  void SetAutomatorOutput(tw::IAutomatorOutput* a) { m_automator = a; }
  tw::IAutomatorOutput* GetAutomatorOutput() const { return m_automator; }
  // The DSP objects of a "MIDI Automator" module and of its output module,
  // registered with their patch container while the graph is built; the
  // graph build links panel controls to them, and the output (when it is an
  // automator output) becomes the container's automator output. Null when
  // none. Build thread.
  void SetMidiAutomation(ug_base* automator, ug_base* output) {
    m_midi_automator = automator;
    m_midi_automator_out = output;
    m_automator = dynamic_cast<tw::IAutomatorOutput*>(output);
  }
  ug_base* GetMidiAutomator() const { return m_midi_automator; }
  ug_base* GetMidiAutomatorOutput() const { return m_midi_automator_out; }

protected:
  // The DSP side of this container's patch memory follows the programs it
  // sends.
  void OnProgramChangeSent(ug_container* patchContainer, int program, uint64_t ticket, uint32_t time) override;
  ModuleParent* AsContainer() override { return this; }
  TwAudioMaster* VoiceMaster() override { return m_audio_master; }

private:
  // Makes this container the module's parent.
  void Adopt(ug_base* m);
  void InitService(ug_base* m);
  [[maybe_unused]] int32_t m_reserved = 0;
  tw::IAutomatorOutput* m_automator = nullptr;
  ug_base* m_midi_automator = nullptr;
  ug_base* m_midi_automator_out = nullptr;
  std::vector<ControlTarget*> m_controller_lists[128];
  size_t m_control_slots = 0;  // controls that may file themselves in the lists
  std::unique_ptr<tw::IDspPatchManager> m_patch_manager;
};

// The container IO module: holds the hidden setter outputs of container
// plugs that have a value but no source.
class ug_io_mod : public ug_base {
public:
  ug_io_mod();
  ug_base* Create() override { return new ug_io_mod; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
};

namespace tw {
// The factory table of the module types that the engine creates by type id
// (summing modules, voice monitors, the patch memory's hidden modules,
// EngineModules.h) and of those that module families register for it
// ("MIDI Adder2"). A later registration of an id replaces the earlier one.
// CreateDspModule gives null for an id nobody registered (the module
// registry knows the types a project names). Build thread.
typedef ug_base* (*DspFactory)();
void RegisterDspFactory(const std::string& typeId, DspFactory f);
ug_base* CreateDspModule(const std::string& typeId);
}  // namespace tw
