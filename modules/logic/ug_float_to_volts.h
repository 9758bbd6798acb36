// Voltage sources set from single values: "Fixed Values" (each "Spare
// Value" output carries the voltage the user typed; the document hands it
// to the plug, which announces it, so the module itself only sleeps) and
// "FloatToVolts" ("Float In" v becomes v volts on "Volts Out", stepped,
// over 4 samples or over 1/32 s as "Smoothing" says). Audio thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/modules/smart_output.h"
#include "engine/graph/ug_base.h"

class ug_fixed_values : public ug_base {
public:
  ug_base* Create() override { return new ug_fixed_values; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
};

// Registered from a static descriptor: its plugs are bound by pin index.
class ug_float_to_volts : public ug_base {
public:
  enum { PN_SMOOTHING = 0, PN_FLOAT_IN = 1, PN_VOLTS_OUT = 2 };
  ug_float_to_volts() : m_output(smart_output::CURVE_LINEAR, 4) {}
  ug_base* Create() override { return new ug_float_to_volts; }
  void AssignPlugVariable(int pin, UPlug* plug) override;
  int Open() override;
  void Resume() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ProcessOutput(int offset, int count);

  float m_float_in = 0.0f;
  smart_output m_output;
  int16_t m_smoothing = 2;
};
