// "VoltsToFloat": measures "Volts In" as a float on "Float Out", in dB (VU,
// PPM, peak, headroom) or volts (DC now, DC average, RMS), with meter
// ballistics, published at "Update Rate" when it changed by 1.0e-8 or
// more. Once the input stops running it sleeps after the first update
// that finds the value unchanged. Registered from a static descriptor: its
// plugs are bound by pin index. Audio thread.
#pragma once

#include <cstdint>

#include "engine/graph/ug_base.h"

class ug_volts_to_float : public ug_base {
public:
  enum { PN_VOLTS_IN = 0, PN_RESPONSE = 1, PN_UPDATE_RATE = 2, PN_FLOAT_OUT = 3 };
  ug_volts_to_float();
  ug_base* Create() override { return new ug_volts_to_float; }
  void AssignPlugVariable(int pin, UPlug* plug) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  void SetResponse();
  void SetUpdateInterval();
  void UpdateOutput();

  void ProcessAverage(int offset, int count);
  void ProcessPeak(int offset, int count);
  void ProcessRms(int offset, int count);

  float* m_in = nullptr;
  int16_t m_response = 2;
  float m_float_out = 0.0f;
  int16_t m_update_rate = 10;
  float m_envelope = 0.0f;
  float m_mean_square = 0.0f;
  float m_attack = 0.0f;
  float m_release = 0.0f;
  float m_ms_coef = 0.0f;
  float m_last = -1000.0f;
  int32_t m_interval = 1;
  process_func_ptr m_kernel;
  bool m_may_sleep = false;
  bool m_timer_armed = false;
};
