// "Monostable": a rise of "Signal in" (logic levels, GateHysteresis)
// starts a pulse of 0.5 (5 V) whose length "Pulse Length" gives at the
// rise (10 V = 1 s, at least one sample, at most kMaxPulse samples). Not
// retriggerable: a rise during a pulse only updates the input level. A
// pulse longer than an engine block ends through a timed callback, so a
// sleeping module wakes to end it. Audio thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graph/ug_base.h"

class ug_monostable : public ug_base {
public:
  // The longest pulse in samples: well inside the half range of the 32-bit
  // sample clock, so the end compares safely with any clock value.
  static constexpr double kMaxPulse = 1073741824.0;  // 2^30

  ug_monostable() { SET_PROCESS_FUNC(&ug_monostable::ProcessPulse); }
  ug_base* Create() override { return new ug_monostable; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  void ProcessPulse(int offset, int count);
  // Writes the output level while the input stays on its side of the
  // threshold; returns the samples written (the clock moves with them).
  int ScanInput(int offset, int count);
  void OnInputChange();
  void EndPulse();
  void EndPulseCallback();

  float* m_in = nullptr;
  float* m_out = nullptr;
  bool m_pulse = false;      // a pulse runs
  uint32_t m_pulse_end = 0;  // its last sample + 1
  bool m_input_level = false;
  float m_output_level = 0.0f;
  int m_input_state = ST_STOP;
};
