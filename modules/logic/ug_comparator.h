// "Comparator": writes "Hi Out Val" where Input A > Input B, else "Lo Out
// Val" (strict, no hysteresis; equal inputs or a NaN give the low level).
// The levels are user values in volts. A kernel per combination of input
// states; with both inputs static it writes one level for one engine
// block and sleeps. Audio thread.
#pragma once

#include <vector>

#include "engine/graph/ug_base.h"

class ug_comparator : public ug_base {
public:
  ug_base* Create() override { return new ug_comparator; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  void ProcessRunRun(int offset, int count);
  void ProcessRunStatic(int offset, int count);
  void ProcessStaticRun(int offset, int count);
  void ProcessStaticHold(int offset, int count);

  float* m_a = nullptr;
  float* m_b = nullptr;
  float* m_out = nullptr;
  double m_hi = 5.0;
  double m_lo = -5.0;
};
