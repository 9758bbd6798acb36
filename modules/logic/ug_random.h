// "random": each event on "Trigger in" that leaves the trigger true steps
// "Output" to a new uniform value of 0 to 10 V (the 32768 values of the
// generator scaled by 1/32767), held until the next one. Every module has
// its own generator state, seeded when it opens, so instances on different
// threads share nothing. Audio thread (Open: build thread).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/modules/smart_output.h"
#include "engine/graph/ug_base.h"

class ug_random : public ug_base {
public:
  ug_random() : m_output(smart_output::CURVE_LINEAR, 4) {}
  ug_base* Create() override { return new ug_random; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Resume() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ProcessOutput(int offset, int count);

  // A seed that differs between modules and between runs.
  uint32_t MakeSeed() const;

  bool m_trigger = true;
  smart_output m_output;
  uint32_t m_rand_state = 1;
};
