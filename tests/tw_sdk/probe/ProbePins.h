// The pins both probe add-ons describe, their variables and what a probe
// logs about them, so the SDK 1 and SDK 2 probes differ only in how they
// meet their framework.
#pragma once

#include "tests/tw_sdk/probe/ProbeLog.h"
#include "tw_sdk/TWAddOn.h"

#include <cstddef>
#include <cstring>

class ProbePins {
public:
  bool Describe(int index, TWPinProperties* p) {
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

  // Logs a pin's state change with the pin's value after the update.
  template <class Pin>
  void LogState(ProbeLog& log, Pin* pin) {
    int32_t value = 0;
    switch (pin->GetIndex()) {
      case kProbeGate: value = m_gate; break;
      case kProbeLevel: value = static_cast<int32_t>(m_level * 1000.0f); break;
      case kProbeName: value = m_name ? m_name[0] : -1; break;
      case kProbeIn: value = static_cast<int32_t>(pin->GetValue() * 1000.0f); break;
      default:
        if (pin->GetIndex() >= kProbeRep && pin->GetVariable()) value = *static_cast<int16_t*>(pin->GetVariable());
        break;
    }
    log.Add(kProbeState, pin->GetIndex(), pin->GetState(), value);
  }

  // Copies the input to the output over a processing stretch.
  void Pass(int offset, int count) {
    if (m_in && m_out) std::memcpy(m_out + offset, m_in + offset, sizeof(float) * static_cast<size_t>(count));
  }

  bool Gate() const { return m_gate; }

private:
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
