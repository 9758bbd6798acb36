/*
 * Adds a fixed step to an angle for each sample, about 0.1425 radians at 44.1 kHz, and writes half
 * its sine.
 */
#include "modules/oscillators/ug_test_tone.h"

#include <cmath>

ug_test_tone::ug_test_tone() { SET_PROCESS_FUNC(&ug_test_tone::ProcessSine); }

void ug_test_tone::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&out, DR_OUT, "Signal Out", "0", 0, "Output Signal"));
}

int ug_test_tone::Open() {
  ug_base::Open();
  if (!plugs.empty()) plugs[0]->TransmitState(m_clock, ST_RUN);
  angle = 0.0f;
  angle_step = 6283.1855f / EngineSampleRate();
  return 0;
}

void ug_test_tone::ProcessSine(int pos, int n) {
  float a = angle;
  for (int i = 0; i < n; ++i) {
    a += angle_step;
    out[pos + i] = static_cast<float>(0.5 * std::sin(static_cast<double>(a)));
    // Wrapping each turn keeps the float angle small, so its rounding does not coarsen as the tone
    // runs.
    if (a > 6.283185307179586) a -= 6.2831855f;
  }
  angle = a;
}
