// SDK 2 probe add-on: records every dispatcher opcode, processing stretch and
// event it receives. Gate true schedules a timed callback 5 samples later; a
// GUI message is echoed back with id + 1.
#include "tests/tw_sdk/probe/ProbeLog.h"
#include "tests/tw_sdk/probe/ProbePins.h"
#include "tw_sdk/TWGuiModule_base.h"
#include "tw_sdk/TWModule_base2.h"

#include <cstring>
#include <new>

namespace {
// One log serves both the DSP part and the GUI part, which is why the GUI entries have kinds of
// their own.
ProbeLog g_log;

class Probe2 : public TWModule_base2 {
public:
  using TWModule_base2::TWModule_base2;

  intptr_t Dispatcher(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) override {
    // The entry is written before the base class acts, so it precedes any entries the opcode
    // causes. Opcodes that the base answers with 0 still appear.
    g_log.Add(kProbeDispatch, opcode, static_cast<int32_t>(index), static_cast<int32_t>(value));
    return TWModule_base2::Dispatcher(opcode, index, value, ptr, opt);
  }

  void Open() override {
    TWModule_base2::Open();
    // Chosen after the base class has opened. This is the one choice the host is told about; the
    // tests count a single HOST_SUB_PROCESS_CHANGED.
    SetSubProcess<&Probe2::Run>();
  }

  bool GetPinProperties(int index, TWPinProperties* p) override { return m_pins.Describe(index, p); }

  void OnPlugStateChange(TWPin2* pin) override {
    m_pins.LogState(g_log, pin);
    SetSubProcess<&Probe2::Run>();  // unchanged: the host hears nothing
    // LogState has run by now, so the state entry precedes anything the timer logs. A gate at
    // sample 10 gives a callback at 15, which cuts the stretch there: (10, 5, 10), the timed
    // entry, then (15, 25, 15).
    if (pin->GetIndex() == kProbeGate && m_pins.Gate()) AddTimedCallback(SampleClock() + 5, &OnTimer);
  }

  void OnMidiData(int time, int message, int input) override { g_log.Add(kProbeMidi, time, message, input); }

  void OnGuiNotify(int id, int size, const void* data) override {
    // An empty message logs -1 and data is not read, since it may be null when size is 0.
    g_log.Add(kProbeGui, id, size, size > 0 ? static_cast<const char*>(data)[0] : -1);
    SendGuiMessage(id + 1, size, data);
  }

  void Run(int offset, int count) {
    g_log.Add(kProbeProcess, offset, count, SampleClock());
    m_pins.Pass(offset, count);
  }

private:
  // Static because it is registered as a plain function pointer. It reaches the instance through
  // the module argument and the log through the file-level g_log.
  static void OnTimer(TWModule_base2* module, int) { g_log.Add(kProbeTimed, module->SampleClock()); }
  ProbePins m_pins;
};
// GUI part: records what its dispatcher delivers; echoes DSP messages with
// id + 1.
class ProbeGui : public TWGuiModule_base {
public:
  using TWGuiModule_base::TWGuiModule_base;

  intptr_t Dispatcher(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) override {
    g_log.Add(kProbeGuiDispatch, opcode, static_cast<int32_t>(index), static_cast<int32_t>(value));
    return TWGuiModule_base::Dispatcher(opcode, index, value, ptr, opt);
  }
  void Open(bool loaded) override { g_log.Add(kProbeGuiOpen, loaded); }
  void OnLButtonDown(TWGuiWindow*, int flags, int x, int y) override { g_log.Add(kProbeMouse, flags, x, y); }
  void OnDspNotify(int id, int size, const void* data) override {
    // As in the DSP part, -1 marks an empty message and keeps a null pointer from being read. The
    // id + 1 in the reply tells it apart from the original: message 5 comes back as 6.
    g_log.Add(kProbeDspNotify, id, size, size > 0 ? static_cast<const char*>(data)[0] : -1);
    SendDspMessage(id + 1, size, data);
  }
  void OnPinChanged(TWGuiPin* pin) override {
    // Logs the integer and the text length together, so one entry shows both sides of the pin:
    // value 7 with text "four" gives (pin, 7, 4).
    g_log.Add(kProbePinChanged, pin->GetIndex(), pin->GetInt(), static_cast<int32_t>(pin->GetText().size()));
  }
};
}  // namespace

extern "C" __attribute__((visibility("default"))) ProbeLog* twProbeLog() { return &g_log; }

extern "C" __attribute__((visibility("default"))) int32_t getModuleProperties(int32_t index, TWModuleProperties* p) {
  // Returning 0 for index 1 and up marks the end of the module list; this library holds one
  // module.
  if (index != 0 || !p) return 0;
  // The casts only fit the char* fields. These are string literals, so a caller must not write
  // through them.
  p->name = const_cast<char*>("Probe2");
  p->unique_id = const_cast<char*>("tw probe 2");
  p->sdk_version = TW_SDK_VERSION;
  return 1;
}

extern "C" __attribute__((visibility("default"))) void* makeModule(int32_t index, int32_t part, TWHostCallback host,
                                                                   void* handle) {
  if (index != 0) return nullptr;
  if (part == TW_PART_GUI) {
    // With nothrow, a failed allocation becomes a null return instead of an exception crossing the
    // C interface. The host receives the plugin structure, not the C++ object's own address.
    auto* gui = new (std::nothrow) ProbeGui(host, handle);
    return gui ? static_cast<void*>(gui->GetPluginStruct()) : nullptr;
  }
  if (part != TW_PART_DSP) return nullptr;
  auto* module = new (std::nothrow) Probe2(host, handle);
  return module ? static_cast<void*>(module->GetPluginStruct()) : nullptr;
}
