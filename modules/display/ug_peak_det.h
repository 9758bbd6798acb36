// "Peak Follower": "Signal Out" follows the magnitude of "Signal in",
// rising with the "Attack" time constant and falling with the "Decay" one
// (N volts on either pin is a time constant of N milliseconds; anything
// below 0.01 V counts as 0.01 V, so 0 V is nearly instant and divides by
// nothing). While neither time input runs, their coefficients are computed
// when they change; while one runs, both are computed per sample. The
// output always runs: the follower never sleeps. Audio thread.
#pragma once

#include <vector>

#include "engine/graph/ug_base.h"

class ug_peak_det : public ug_base {
public:
  enum { PN_SIGNAL = 0, PN_ATTACK = 1, PN_DECAY = 2, PN_OUT = 3 };
  ug_base* Create() override { return new ug_peak_det; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  // The coefficient of a time input value v (volts / 10) at sample rate sr.
  static float Coefficient(float v, double sr);
  float Level() const { return level; }

private:
  void ProcessStatic(int pos, int count);
  void ProcessRunning(int pos, int count);

  float level = 0.0f;
  float* input = nullptr;
  float* attack = nullptr;
  float* decay = nullptr;
  float* output = nullptr;
  float attack_coef = 0.0f;
  float decay_coef = 0.0f;
};
