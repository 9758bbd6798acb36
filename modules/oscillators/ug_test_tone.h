// "1 KHz Tone": a fixed 1000 Hz sine of 5 V peak, for checking levels and
// routing. Runs from Open on and never sleeps; real-time safe.
#pragma once

#include <vector>

#include "engine/graph/ug_base.h"

class ug_test_tone : public ug_base {
public:
  ug_test_tone();
  ug_base* Create() override { return new ug_test_tone; }
  void OnPlugStateChange(uint32_t /*time*/, connector* /*c*/, state_type /*s*/) override {}
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;

  void ProcessSine(int pos, int n);

  float angle = 0.0f;
  float angle_step = 0.0f;
  float* out = nullptr;
};
