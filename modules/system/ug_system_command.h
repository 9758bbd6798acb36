// ug_system_command: "OS Command", which starts an operating-system command
// line each time its trigger input rises above 3.33 V.
//
// The trigger is read with the logic hysteresis (on above 3.33 V, off below
// 1.67 V), sample by sample while it runs and once per change while it is
// static; the module sleeps one engine block after a static trigger's last
// change. Each change of the gate to on hands the "Command" text to the
// module's CommandLauncher, whose worker starts it with posix_spawnp and an
// argument vector in the plug-in's folder; the audio thread itself never
// forks, and the host's current folder is never changed.
//
// Threads: Open and the destructor on the build thread (they start and
// stop the launcher's worker); the rest on the audio thread.
#pragma once

#include <memory>
#include <string>

#include "engine/modules/ug_generic_1_1.h"
#include "modules/system/CommandLauncher.h"

class ug_system_command : public ug_generic_1_1 {
public:
  ug_system_command();
  ~ug_system_command() override;

  ug_base* Create() override { return new ug_system_command; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void SubProcess(int offset, int count) override;

  // The folder commands start in (the plug-in's folder by default); set
  // before Open.
  void SetWorkingFolder(std::string folder) { working_folder = std::move(folder); }
  tw::CommandLauncher* GetLauncher() { return launcher.get(); }
  bool GateOn() const { return gate; }

private:
  void Trigger(float value);

  float* trigger_samples = nullptr;
  bool gate = false;
  state_type trigger_state = ST_STOP;
  std::string command;
  std::string working_folder;
  std::unique_ptr<tw::CommandLauncher> launcher;
};

namespace tw {
// Binds "OS Command" into the module registry. GUI thread, before projects
// are read; safe to call again.
void RegisterSystemModules();
}  // namespace tw
