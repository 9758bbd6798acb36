/*
 * Follows the magnitude of an audio input with a one-pole filter that has one coefficient for
 * rising and another for falling. Open() works out both from the pins' current values; afterwards
 * pin state changes refresh them and pick the process function. ProcessStatic() uses the stored
 * pair, while ProcessRunning() derives the one it needs at each sample. Both carry the filter on
 * through level, so switching between them causes no jump.
 */
#include "modules/display/ug_peak_det.h"

#include <algorithm>
#include <cmath>

#include "modules/filters/FilterCoefficientTables.h"

void ug_peak_det::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&input, DR_IN, "Signal in", "0", IO_PLAIN, "Input signal"));
  list.push_back(InterfaceObject::Audio(&attack, DR_IN, "Attack", "8", IO_PLAIN,
                                        "Rate at which current_level rises to track input level"));
  list.push_back(InterfaceObject::Audio(&decay, DR_IN, "Decay", "7", IO_PLAIN,
                                        "Rate at which current_level falls to track input level"));
  list.push_back(InterfaceObject::Audio(&output, DR_OUT, "Signal Out", "0", 0, "current_level Signal"));
}

// Gives the filter feedback for a time constant of v / 100 seconds. An attack of 8 V arrives as
// 0.8, which at 44100 Hz makes exp(-100 / 35280), about 0.9972.
float ug_peak_det::Coefficient(float v, double sr) {
  return static_cast<float>(std::exp(-100.0 / (std::max(double(v), 0.001) * sr)));
}

int ug_peak_det::Open() {
  ug_base::Open();
  const double sr = EngineSampleRate();
  attack_coef = Coefficient(plugs[PN_ATTACK]->GetCurrentValue(), sr);
  decay_coef = Coefficient(plugs[PN_DECAY]->GetCurrentValue(), sr);
  SET_PROCESS_FUNC(&ug_peak_det::ProcessStatic);
  plugs[PN_OUT]->TransmitState(m_clock, ST_RUN);
  return 0;
}

void ug_peak_det::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  const double sr = EngineSampleRate();
  // The refresh comes before the choice of process function: ProcessStatic() relies on the stored
  // coefficients, and ProcessRunning() leaves them untouched.
  if (c && c->destination == plugs[PN_ATTACK]) attack_coef = Coefficient(plugs[PN_ATTACK]->GetCurrentValue(), sr);
  if (c && c->destination == plugs[PN_DECAY]) decay_coef = Coefficient(plugs[PN_DECAY]->GetCurrentValue(), sr);
  if (plugs[PN_ATTACK]->m_state == ST_RUN || plugs[PN_DECAY]->m_state == ST_RUN) {
    SET_PROCESS_FUNC(&ug_peak_det::ProcessRunning);
  } else {
    SET_PROCESS_FUNC(&ug_peak_det::ProcessStatic);
    ResetHoldCount();
  }
}

void ug_peak_det::ProcessStatic(int pos, int count) {
  float l = level;
  for (int i = pos; i < pos + count; ++i) {
    const float a = std::fabs(input[i]);
    // The coefficient is the share of the gap that remains after one sample. From level 0 with an
    // input of 1 and 0.9972, the first output is about 0.0028.
    l = tw::FlushDenormal(a + (l - a) * (a > l ? attack_coef : decay_coef));
    output[i] = l;
  }
  level = l;
}

void ug_peak_det::ProcessRunning(int pos, int count) {
  const double sr = EngineSampleRate();
  float l = level;
  for (int i = pos; i < pos + count; ++i) {
    const float a = std::fabs(input[i]);
    const float k = a > l ? Coefficient(attack[i], sr) : Coefficient(decay[i], sr);
    l = tw::FlushDenormal(a + (l - a) * k);
    output[i] = l;
  }
  level = l;
}
