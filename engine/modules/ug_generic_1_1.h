// ug_generic_1_1: base of one-input one-output modules. A running input is
// computed sample by sample; a static input is computed for one engine
// block after its last change (the hold count-down) and the module then
// sleeps. The output announces the state its input announced, at the same
// sample. Members add only SubProcess. Audio thread.
#pragma once

#include "engine/graph/ug_base.h"

class ug_generic_1_1 : public ug_base {
public:
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  // Computes count output samples from the input, offset into the block.
  virtual void SubProcess(int offset, int count) = 0;

  void CallSubProcess(int offset, int count) { SubProcess(offset, count); }
  void ProcessStaticThenSleep(int offset, int count);

  float* m_in = nullptr;
  float* m_out = nullptr;
};
