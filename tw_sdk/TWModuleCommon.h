// What both SDK generations' frameworks do alike: a DSP pin's storage and
// its audio value, the pin array made at Open, and the static dispatcher
// entry that keeps exceptions inside the library and destroys a part when
// it is closed. Header-only, so each add-on library compiles its own copy.
//
// For pins, Module is TWModule_base or TWModule_base2; it provides CallHost,
// SampleClock, BlockSize and QueryPinProperties.
#pragma once

#include "tw_sdk/TWAddOn.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tw {

// Clock values are 32-bit and wrap; compare them by their difference.
inline int32_t ClockDiff(int32_t later, int32_t earlier) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

// The state of one pin. The variable is the module's own (given in the pin
// properties) or the pin's own storage.
template <class Module>
class PinCore {
public:
  PinCore() = default;
  virtual ~PinCore() = default;
  PinCore(const PinCore&) = delete;
  PinCore& operator=(const PinCore&) = delete;

  void TransmitStatusChange(int time, int state) {
    m_owner->CallHost(HOST_SET_PIN_STATUS, m_index, state, reinterpret_cast<void*>(static_cast<intptr_t>(time)));
  }

  // The audio value at the module's sample clock; 0 for a pin that is not
  // audio or a clock outside the current block.
  float GetValue() {
    if (m_dataType != TWDT_AUDIO || !m_variable) return 0.0f;
    const float* buffer = *static_cast<float* const*>(m_variable);
    if (!buffer) return 0.0f;
    const int32_t blockStart = static_cast<int32_t>(m_owner->CallHost(HOST_GET_BLOCK_START_CLOCK));
    const int32_t index = ClockDiff(static_cast<int32_t>(m_owner->SampleClock()), blockStart);
    if (index < 0 || index >= m_owner->BlockSize()) return 0.0f;
    return buffer[index];
  }

  int GetIndex() const { return m_index; }
  Module* GetModule() const { return m_owner; }
  int GetState() const { return m_state; }
  int GetDataType() const { return m_dataType; }
  void* GetVariable() const { return m_variable; }

protected:
  // Without a module variable, an enum, bool, float (and, where intStorage,
  // int) pin uses zeroed storage of its own; an audio pin's variable points
  // at storage holding the host's buffer address, as a module's own float*
  // variable would.
  void Setup(Module* owner, int index, int dataType, void* variable, bool intStorage) {
    m_owner = owner;
    m_index = index;
    m_dataType = dataType;
    m_state = ST_STOP;
    m_variable = variable;
    if (variable) return;
    switch (dataType) {
      case TWDT_ENUM:
        m_storage.enumValue = 0;
        m_variable = &m_storage.enumValue;
        break;
      case TWDT_BOOL:
        m_storage.boolValue = false;
        m_variable = &m_storage.boolValue;
        break;
      case TWDT_FLOAT:
        m_storage.floatValue = 0.0f;
        m_variable = &m_storage.floatValue;
        break;
      case TWDT_INT:
        if (!intStorage) break;
        m_storage.intValue = 0;
        m_variable = &m_storage.intValue;
        break;
      case TWDT_AUDIO:
        m_storage.buffer = reinterpret_cast<float*>(owner->CallHost(HOST_GET_PIN_BUFFER, index));
        m_variable = &m_storage.buffer;
        break;
      default: break;
    }
  }

  void* m_variable = nullptr;
  Module* m_owner = nullptr;
  int m_index = 0;
  int m_state = ST_STOP;
  int m_dataType = 0;

private:
  union {
    int16_t enumValue;
    bool boolValue;
    float floatValue;
    int32_t intValue;
    float* buffer;
  } m_storage{};
};

// Makes the pin array for the count the host gives (none for a count that
// is not in 1..0x10000) and sets each pin up from the module's description.
// A last described pin flagged TWPF_REPEAT stands for every further pin.
// Allocates: called from Open, never on the audio path.
template <class Pin, class Module>
void OpenPins(Module* module, std::unique_ptr<Pin[]>& pins, int& pinCount) {
  const intptr_t count = module->CallHost(HOST_GET_PIN_COUNT);
  pins.reset();
  pinCount = 0;
  if (count <= 0 || count > 0x10000) return;
  pins.reset(new Pin[static_cast<size_t>(count)]);
  pinCount = static_cast<int>(count);

  TWPinProperties properties;
  int i = 0;
  for (; i < pinCount && module->QueryPinProperties(i, &properties); ++i)
    pins[i].Init(module, i, properties.datatype, properties.variable_address);
  if (i > 0 && i < pinCount && module->QueryPinProperties(i - 1, &properties) && (properties.flags & TWPF_REPEAT)) {
    for (int j = i; j < pinCount; ++j) pins[j].Init(module, j, properties.datatype, nullptr);
  }
}

// The DSP opcodes both generations answer alike: open, close (1: the
// static entry destroys the part), sample rate, block size, pin properties
// and resume. Any other opcode gives 0.
template <class Module>
intptr_t DispatchDsp(Module* module, int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  switch (opcode) {
    case DSP_OPEN: module->Open(); return 0;
    case DSP_CLOSE: module->Close(); return 1;
    case DSP_SET_SAMPLE_RATE: module->SetSampleRate(opt); return 0;
    case DSP_SET_BLOCK_SIZE: module->SetBlockSize(static_cast<int>(value)); return 0;
    case DSP_GET_PIN_PROPERTIES:
      if (!ptr || index < 0 || index > INT32_MAX) return 0;
      return module->GetPinProperties(static_cast<int>(index), static_cast<TWPinProperties*>(ptr)) ? 1 : 0;
    case DSP_RESUME: module->Resume(); return 0;
    default: return 0;
  }
}

// The dispatcher entry the host calls through a part's structure (Magic
// and CloseOpcode are the DSP or the GUI ones). Checks the structure,
// forwards to the part's Dispatcher and destroys the part after the close
// opcode (the structure goes with it). Nothing thrown may cross the C
// boundary: an exception gives 0.
template <class Module, class Struct, int32_t Magic, int32_t CloseOpcode>
intptr_t DispatchEntry(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  auto* s = static_cast<Struct*>(structure);
  if (!s || s->magic != Magic || !s->object) return 0;
  auto* module = static_cast<Module*>(s->object);
  if (opcode == CloseOpcode) {
    try {
      module->Dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
    }
    delete module;
    return 1;
  }
  try {
    return module->Dispatcher(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;
  }
}

}  // namespace tw
