// Logic gates: "AND Gate", "OR Gate", "XOR Gate", "NAND Gate", "NOR Gate"
// with any number of inputs (the spare "Input" gains a plug for every
// wire), and "NOT Gate".
//
// Inputs are read as logic levels through GateHysteresis (high above
// 3.33 V, low below 1.67 V, unchanged in between); the output is 0.5 (5 V)
// or 0.0 and changes at the exact sample where an input level changes,
// announced with ST_STATIC there. A gate whose inputs are all static keeps
// writing for one engine block after its last output change and then
// sleeps; an input event wakes it. Audio thread.
#pragma once

#include <vector>

#include "engine/modules/ug_generic_1_1.h"
#include "engine/graph/ug_base.h"

class ug_logic_gate : public ug_base {
public:
  ug_logic_gate();
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void AllocateAudioBuffers() override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  // The gate's result from the stored input levels.
  virtual bool Compute() = 0;

  void ProcessInputs(int offset, int count);
  void UpdateOutput(uint32_t time);
  void UpdateOutputNow() { UpdateOutput(m_clock); }

  int InputCount() const { return static_cast<int>(m_levels.size()); }
  int HighCount() const;

  float* m_out = nullptr;
  std::vector<char> m_levels;          // one logic level per input
  std::vector<state_type> m_states;    // the last state of each input
  std::vector<const float*> m_inputs;  // each input's sample buffer
  float m_output_level = 0.0f;
  int m_highest_state = ST_STOP;
};

class ug_logic_AND : public ug_logic_gate {
public:
  ug_base* Create() override { return new ug_logic_AND; }
  bool Compute() override { return HighCount() == InputCount(); }
};

class ug_logic_NAND : public ug_logic_gate {
public:
  ug_base* Create() override { return new ug_logic_NAND; }
  bool Compute() override { return HighCount() != InputCount(); }
};

class ug_logic_OR : public ug_logic_gate {
public:
  ug_base* Create() override { return new ug_logic_OR; }
  bool Compute() override { return HighCount() > 0; }
};

class ug_logic_NOR : public ug_logic_gate {
public:
  ug_base* Create() override { return new ug_logic_NOR; }
  bool Compute() override { return HighCount() == 0; }
};

class ug_logic_XOR : public ug_logic_gate {
public:
  ug_base* Create() override { return new ug_logic_XOR; }
  bool Compute() override { return (HighCount() & 1) != 0; }
};

// "NOT Gate": one input, one output on ug_generic_1_1. A running input is
// scanned for threshold crossings; a static one is evaluated once at its
// event and the module sleeps one engine block after it, like the gates.
class ug_logic_not : public ug_generic_1_1 {
public:
  ug_base* Create() override { return new ug_logic_not; }
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void SubProcess(int offset, int count) override;
  // Re-reads the input's current sample; on a level change flips the
  // output at the module's current sample.
  void UpdateOutput();

  bool m_input_level = false;
  float m_output_level = 0.5f;
  int m_input_state = ST_STOP;
};
