/*
 * Watches a trigger input and hands the command text to a launcher when the gate turns on.
 * OnPlugStateChange looks at a static trigger once and lets SubProcess scan a running one; both go
 * through Trigger, which acts only on a change of the gate.
 */
#include "modules/system/ug_system_command.h"

#include "engine/midi/MidiEvent.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/win/Module.h"

namespace {
constexpr float kOnLevel = 0.33333334f;
constexpr float kOffLevel = 0.16666667f;
}  // namespace

ug_system_command::ug_system_command() : working_folder(platform::ThisModuleFolder()) {}

ug_system_command::~ug_system_command() = default;

void ug_system_command::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&trigger_samples, DR_IN, "Trigger in", "0", IO_PLAIN,
                                        "Whenever this input exceeds 3.33 Volts, the DOS command is executed."));
  list.push_back(InterfaceObject::Var(&command, DR_IN, DT_TEXT, "Command", "", "", 0, "The DOS command to execute."));
}

int ug_system_command::Open() {
  // A second Open keeps the launcher and its worker, so a folder set after the first one has no
  // effect.
  if (!launcher) launcher = std::make_unique<tw::CommandLauncher>(working_folder);
  return ug_generic_1_1::Open();
}

void ug_system_command::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  Wake();
  if (c->destination != plugs[0]) return;  // a new command text waits for the next rise
  trigger_state = s;
  if (s == ST_RUN) {
    SET_PROCESS_FUNC(&ug_generic_1_1::CallSubProcess);
    ResetHoldCount();
  } else {
    Trigger(plugs[0]->GetCurrentValue());
  }
}

void ug_system_command::SubProcess(int offset, int count) {
  const float* x = trigger_samples + offset;
  for (int i = 0; i < count; ++i) {
    // Values between the two levels call nothing: with the gate on, 0.25 is not below 0.1667, and
    // with it off, not above 0.3333.
    if (gate ? x[i] < kOffLevel : x[i] > kOnLevel) Trigger(x[i]);
  }
  if (trigger_state != ST_RUN) {
    // A running trigger never counts down, so the module cannot sleep through a rise.
    m_hold_count -= count;
    if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  }
}

void ug_system_command::Trigger(float value) {
  if (!GateHysteresis(value, gate)) return;
  if (gate && launcher) launcher->Request(command);
  SET_PROCESS_FUNC(&ug_generic_1_1::CallSubProcess);
  ResetHoldCount();
}

namespace tw {
void RegisterSystemModules() { BindDsp<ug_system_command>("OS Command"); }
}  // namespace tw
