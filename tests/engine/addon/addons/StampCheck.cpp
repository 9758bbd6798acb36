// A test add-on library (SDK 1) that checks what the SDK promises a part:
// every event it is handed (DSP_ADD_EVENT) is dated at or after its own
// sample clock. It records each handed event's date beside its clock
// before the framework sees it (the framework itself would move an early
// one up), so a test sees the dates the host gave.
#include "tests/tw_sdk/probe/ProbeLog.h"
#include "tests/tw_sdk/probe/ProbePins.h"
#include "tw_sdk/TWModule_base.h"

namespace {
ProbeLog g_log;

// A handed event: a = its date, b = the part's clock, c = its type.
constexpr int32_t kHandedEvent = 'E';

class StampCheck : public TWModule_base {
public:
  using TWModule_base::TWModule_base;

  intptr_t Dispatcher(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) override {
    if (opcode == DSP_ADD_EVENT && ptr) {
      const auto* e = static_cast<const TwEvent*>(ptr);
      g_log.Add(kHandedEvent, e->time_stamp, SampleClock(), e->event_type);
    }
    return TWModule_base::Dispatcher(opcode, index, value, ptr, opt);
  }

  void Open() override {
    TWModule_base::Open();
    SetProcessFunction(&StampCheck::Run);
  }
  bool GetUniqueId(char* id) override {
    std::strcpy(id, "stamp check");
    return true;
  }
  bool GetPinProperties(int index, TWPinProperties* p) override { return m_pins.Describe(index, p); }
  void Run(int offset, int count) { m_pins.Pass(offset, count); }

private:
  ProbePins m_pins;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) ProbeLog* twProbeLog() { return &g_log; }

TW_SDK1_MAIN(StampCheck)
