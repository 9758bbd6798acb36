// Clocked logic: "Binary Counter", "Step Counter", "Step Counter2",
// "Decade Counter" and "Shift Register".
//
// The inputs are read as logic levels (GateHysteresis); whenever a level
// may have changed, Evaluate runs with the module's clock at that sample
// and sets outputs through smart_outputs in step mode, so each output
// changes at the exact sample and announces ST_STATIC there. While an
// input runs every sample is scanned; with only static inputs the module
// evaluates once per input event and sleeps when every output has held
// its value for one engine block. Audio thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/modules/smart_output.h"
#include "engine/graph/ug_base.h"

class ug_logic_complex : public ug_base {
public:
  ug_logic_complex();
  void AllocateAudioBuffers() override;
  int Open() override;
  void Resume() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  // Called with the module's clock at the sample in question; reads the
  // inputs it needs with UPlug::GetCurrentValue.
  virtual void Evaluate() {}

  void ProcessInputs(int offset, int count);
  void ProcessOutputs(int offset, int count);

  // The audio input plug k (in plug order), or null.
  UPlug* Input(int k) const;
  // Applies the hysteresis to audio input k's current sample with the
  // caller's level; true when the level rose.
  bool Rises(int k, bool& level) const;
  // Sets output k (ignored outside the outputs) high or low at the
  // module's clock.
  void SetOutput(int k, bool high);
  int OutputCount() const { return static_cast<int>(m_outputs.size()); }

  std::vector<smart_output> m_outputs;
  std::vector<char> m_levels;          // scan levels, one per audio input
  std::vector<const float*> m_inputs;  // one per audio input
  std::vector<UPlug*> m_input_plugs;
  bool m_running = false;
};

class ug_logic_Bin_Count : public ug_logic_complex {
public:
  ug_base* Create() override { return new ug_logic_Bin_Count; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void Evaluate() override;
  bool m_clock_level = false;
  bool m_reset_level = false;
  uint8_t m_count = 0;  // counts modulo 256: the outputs show 8 bits
};

class ug_logic_counter : public ug_logic_complex {
public:
  ug_base* Create() override { return new ug_logic_counter; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Evaluate() override;
  // Whether a rise at the engine's very first sample counts.
  virtual bool CountsFirstSample() const { return true; }
  int m_steps = 0;
  int m_step = 0;
  bool m_reset_level = false;
  bool m_clock_level = false;
};

class ug_logic_counter2 : public ug_logic_counter {
public:
  ug_base* Create() override { return new ug_logic_counter2; }
  bool CountsFirstSample() const override { return false; }
};

class ug_logic_decade : public ug_logic_counter {
public:
  ug_base* Create() override { return new ug_logic_decade; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
};

class ug_logic_shift : public ug_logic_complex {
public:
  ug_base* Create() override { return new ug_logic_shift; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void Evaluate() override;
  uint32_t m_register = 0;
  bool m_reset_level = false;
  bool m_data_level = false;
  bool m_clock_level = false;
};
