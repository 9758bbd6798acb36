// SDK 1 probe add-on: records every dispatcher opcode, processing stretch and
// event it receives. Gate true posts a call object 3 samples later. Its name
// fills the whole name buffer without a terminator.
#include "tests/tw_sdk/probe/ProbeLog.h"
#include "tw_sdk/TWModule_base.h"

#include <cstring>

namespace {
ProbeLog g_log;

class Probe1 : public TWModule_base {
 public:
  using TWModule_base::TWModule_base;

  intptr_t Dispatcher(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) override {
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

  bool GetPinProperties(int index, TWPinProperties* p) override {
    switch (index) {
      case kProbeIn: Set(p, "In", TW_PIN_INPUT, TWDT_AUDIO, &m_in); break;
      case kProbeOut: Set(p, "Out", TW_PIN_OUTPUT, TWDT_AUDIO, &m_out); break;
      case kProbeGate: Set(p, "Gate", TW_PIN_INPUT, TWDT_BOOL, &m_gate); break;
      case kProbeLevel: Set(p, "Level", TW_PIN_INPUT, TWDT_FLOAT, &m_level); break;
      case kProbeMidiIn: Set(p, "Midi", TW_PIN_INPUT, TWDT_MIDI, nullptr); break;
      case kProbeName: Set(p, "Name", TW_PIN_INPUT, TWDT_TEXT, &m_name); break;
      case kProbeRep:
        Set(p, "Rep", TW_PIN_INPUT, TWDT_ENUM, nullptr);
        p->flags = TWPF_REPEAT;
        break;
      default: return false;
    }
    return true;
  }

  void OnPlugStateChange(TWPin* pin) override {
    int32_t value = 0;
    switch (pin->GetIndex()) {
      case kProbeGate: value = m_gate; break;
      case kProbeLevel: value = static_cast<int32_t>(m_level * 1000.0f); break;
      case kProbeName: value = m_name ? m_name[0] : -1; break;
      case kProbeIn: value = static_cast<int32_t>(pin->GetValue() * 1000.0f); break;
      default:
        if (pin->GetIndex() >= kProbeRep && pin->GetVariable())
          value = *static_cast<int16_t*>(pin->GetVariable());
        break;
    }
    g_log.Add(kProbeState, pin->GetIndex(), pin->GetState(), value);
    if (pin->GetIndex() == kProbeGate && m_gate) PostCall(SampleClock() + 3, new Call);
  }

  void OnMidiData(int time, int message, int input) override {
    g_log.Add(kProbeMidi, time, message, input);
  }

  void Run(int offset, int count) {
    g_log.Add(kProbeProcess, offset, count, SampleClock());
    if (m_in && m_out) std::memcpy(m_out + offset, m_in + offset, sizeof(float) * static_cast<size_t>(count));
  }

 private:
  struct Call : TWCallObject {
    void Run(TWModule_base* module) override { g_log.Add(kProbeRun, module->SampleClock()); }
  };
  static void Set(TWPinProperties* p, const char* name, int direction, int type, void* variable) {
    p->name = const_cast<char*>(name);
    p->direction = direction;
    p->datatype = type;
    p->variable_address = variable;
  }

  float* m_in = nullptr;
  float* m_out = nullptr;
  bool m_gate = false;
  float m_level = 0.0f;
  char* m_name = nullptr;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) ProbeLog* twProbeLog() { return &g_log; }

TW_SDK1_MAIN(Probe1)
