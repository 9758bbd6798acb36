// SDK 1 probe add-on: records every dispatcher opcode, processing stretch and
// event it receives. Gate true posts a call object 3 samples later. Its name
// fills the whole name buffer without a terminator.
#include "tests/tw_sdk/probe/ProbeLog.h"
#include "tests/tw_sdk/probe/ProbePins.h"
#include "tw_sdk/TWModule_base.h"

#include <cstring>

namespace {
// Static storage starts the log at zero entries. Every Probe1 in the process shares it, so a test
// that wants only its own entries notes the count first or resets it.
ProbeLog g_log;

class Probe1 : public TWModule_base {
public:
  using TWModule_base::TWModule_base;

  intptr_t Dispatcher(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) override {
    // Logged before forwarding, so an opcode's entry comes ahead of whatever its handling logs,
    // and opcodes the base rejects are recorded too.
    g_log.Add(kProbeDispatch, opcode, static_cast<int32_t>(index), static_cast<int32_t>(value));
    return TWModule_base::Dispatcher(opcode, index, value, ptr, opt);
  }

  void Open() override {
    TWModule_base::Open();
    SetProcessFunction(&Probe1::Run);
  }

  bool GetName(char* name) override {
    std::memset(name, 'N', TW_NAME_BUFFER_SIZE);
    return true;
  }
  bool GetUniqueId(char* id) override {
    std::strcpy(id, "probe1 id");
    return true;
  }

  bool GetPinProperties(int index, TWPinProperties* p) override { return m_pins.Describe(index, p); }

  void OnPlugStateChange(TWPin* pin) override {
    m_pins.LogState(g_log, pin);
    // A gate event at sample 10 posts the call for sample 13. In the 64-sample block test it runs
    // at clock 64, when the host hands it over with the next block.
    if (pin->GetIndex() == kProbeGate && m_pins.Gate()) PostCall(SampleClock() + 3, new Call);
  }

  void OnMidiData(int time, int message, int input) override { g_log.Add(kProbeMidi, time, message, input); }

  void Run(int offset, int count) {
    // The clock is that of the stretch's first sample: an event at 4 in a first block of 32 gives
    // (0, 4, 0), then (4, 28, 4).
    g_log.Add(kProbeProcess, offset, count, SampleClock());
    m_pins.Pass(offset, count);
  }

private:
  struct Call : TWCallObject {
    void Run(TWModule_base* module) override { g_log.Add(kProbeRun, module->SampleClock()); }
  };
  ProbePins m_pins;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) ProbeLog* twProbeLog() { return &g_log; }

TW_SDK1_MAIN(Probe1)
