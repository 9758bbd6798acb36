// "Sample and Hold": captures "Audio" on the first sample where "Hold"
// rises above 0 V and re-arms on the first sample where it is at or below
// 0 V; the output holds the captured value. With both inputs static it
// runs one engine block after the last event and sleeps. Audio thread.
#pragma once

#include <vector>

#include "engine/graph/ug_base.h"

class ug_sample_hold : public ug_base {
public:
  ug_base* Create() override { return new ug_sample_hold; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  void ProcessSamples(int offset, int count);
  void ProcessThenSleep(int offset, int count);

  const float* m_audio = nullptr;
  const float* m_hold = nullptr;
  float* m_out = nullptr;
  bool m_armed = true;
  float m_held = 0.0f;
};
