/*
 * Follows a signal's level sample by sample and publishes it on a timer. SetResponse picks the
 * kernel and its coefficients, the kernel updates m_envelope, and UpdateOutput, a callback that
 * queues itself again, converts and sends the value. m_timer_armed records a pending callback, so
 * a state change can restart the timer without doubling it.
 */
#include "modules/logic/ug_volts_to_float.h"

#include <cmath>

namespace {
// The coefficient of a time constant of t seconds.
float Coefficient(float t, float rate) { return static_cast<float>(std::exp(-1.0 / (double(t) * rate))); }
// Adding and subtracting 1e-18 flushes denormal values to zero.
float Flush(float x) { return (x + 1.0e-18f) - 1.0e-18f; }
}  // namespace

ug_volts_to_float::ug_volts_to_float() : m_kernel(static_cast<process_func_ptr>(&ug_base::ProcessNothing)) {
  m_flags |= UGF_NO_VOICE_MONITOR | UGF_NO_POLYPHONY;
}

void ug_volts_to_float::AssignPlugVariable(int pin, UPlug* plug) {
  switch (pin) {
    case PN_VOLTS_IN: plug->m_sample_ptr = &m_in; break;
    case PN_RESPONSE: plug->io_variable = &m_response; break;
    case PN_UPDATE_RATE: plug->io_variable = &m_update_rate; break;
    case PN_FLOAT_OUT: plug->io_variable = &m_float_out; break;
    default: break;
  }
}

void ug_volts_to_float::SetResponse() {
  const float rate = EngineSampleRate();
  // An attack of 0 makes the exponent minus infinity and the coefficient 0, so the envelope rises
  // at once. For 0.1 s at 44100 Hz the coefficient is exp(-1/4410), about 0.99977. Responses
  // outside 0 to 6 keep these defaults and the RMS kernel.
  float attack = 0.0f, release = 0.03f;
  process_func_ptr kernel = static_cast<process_func_ptr>(&ug_volts_to_float::ProcessRms);
  switch (m_response) {
    case 0: attack = release = 0.1f; break;
    case 1: attack = 0.017f, release = 0.65f; break;
    case 2:
    case 3: kernel = static_cast<process_func_ptr>(&ug_volts_to_float::ProcessPeak); break;
    case 4: kernel = static_cast<process_func_ptr>(&ug_base::ProcessNothing); break;
    case 5:
      attack = release = 0.1f;
      kernel = static_cast<process_func_ptr>(&ug_volts_to_float::ProcessAverage);
      break;
    case 6: attack = release = 0.1f; break;
    default: break;
  }
  m_attack = Coefficient(attack, rate);
  m_release = Coefficient(release, rate);
  m_kernel = kernel;
  SetProcessFunction(m_kernel);
}

// The added 0.03 keeps an update rate of 0 from dividing by zero: at 44100 Hz, rate 10 gives 4396
// samples and rate 0 gives 1470000. The upper cap keeps the cast within int32_t.
void ug_volts_to_float::SetUpdateInterval() {
  // At least one sample, so the timer always moves on.
  const double n = std::trunc(double(EngineSampleRate()) / (m_update_rate + 0.03f));
  m_interval = n >= 1.0 ? (n < 1073741824.0 ? static_cast<int32_t>(n) : 1073741824) : 1;
}

int ug_volts_to_float::Open() {
  ug_base::Open();
  SetResponse();
  SetUpdateInterval();
  // Far from any normal level, so the first update publishes.
  m_last = -1000.0f;
  QueueCallback(m_clock, UG_FUNC(&ug_volts_to_float::UpdateOutput));
  m_timer_armed = true;
  // One-pole coefficient for a 100 Hz cutoff, about 0.986 at 44100 Hz; ProcessRms smooths the
  // squares with it.
  m_ms_coef = static_cast<float>(std::exp(-2.0 * 3.14159265358979 * 100.0 / EngineSampleRate()));
  return 0;
}

void ug_volts_to_float::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  Wake();
  const int pin = c ? c->destination->GetIndex() : -1;
  if (pin == PN_RESPONSE) SetResponse();
  if (pin == PN_UPDATE_RATE) SetUpdateInterval();
  if (pin == PN_VOLTS_IN && s > ST_STOP) {
    SetProcessFunction(m_kernel);
    if (!m_timer_armed) {
      m_timer_armed = true;
      QueueCallback(m_clock + static_cast<uint32_t>(m_interval), UG_FUNC(&ug_volts_to_float::UpdateOutput));
    }
  }
  m_may_sleep = false;
}

void ug_volts_to_float::UpdateOutput() {
  if (GetPlugCount() <= PN_FLOAT_OUT) return;
  const float a = m_response == 4 ? plugs[PN_VOLTS_IN]->GetCurrentValue() : m_envelope;
  const float diff = std::fabs(m_last - a);
  // Negating the less-than makes a NaN difference count as a change.
  if (!(diff < 1.0e-8f)) {
    m_last = a;
    m_may_sleep = false;
    if (m_response >= 4) {
      m_float_out = a * 10.0f;
    } else {
      // A level of 0.5 gives about -6.02 + 10 = 3.98, or -3.98 for response 3; the floor for tiny
      // levels avoids the logarithm of zero.
      const float d = a < 1.0e-8f ? -160.0f : 20.0f * std::log10(a);
      m_float_out = m_response == 3 ? -(d + 10.0f) : d + 10.0f;
    }
    plugs[PN_FLOAT_OUT]->TransmitState(m_clock, ST_STATIC);
  }
  if (m_may_sleep) {
    m_timer_armed = false;
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  } else {
    SetProcessFunction(m_kernel);
    QueueCallback(m_clock + static_cast<uint32_t>(m_interval), UG_FUNC(&ug_volts_to_float::UpdateOutput));
  }
  // Permits sleep at the next update at the earliest, and only if that one finds the value
  // unchanged, which gives a decaying envelope time to settle.
  m_may_sleep = plugs[PN_VOLTS_IN]->m_state != ST_RUN;
}

void ug_volts_to_float::ProcessAverage(int offset, int count) {
  if (!m_in) return;
  float e = m_envelope;
  for (int i = offset; i < offset + count; ++i) e = Flush(m_in[i] + (e - m_in[i]) * m_release);
  m_envelope = e;
}

void ug_volts_to_float::ProcessPeak(int offset, int count) {
  if (!m_in) return;
  float e = m_envelope;
  for (int i = offset; i < offset + count; ++i) {
    const float a = std::fabs(m_in[i]);
    // d is negative while the input is above the envelope, which selects the attack coefficient;
    // otherwise release lets the envelope fall towards a.
    const float d = e - a;
    e = Flush(a + d * (d < 0.0f ? m_attack : m_release));
  }
  m_envelope = e;
}

// Smooths the squares first, then applies attack and release to their root. Both running values
// are written back so that the next call continues from them.
void ug_volts_to_float::ProcessRms(int offset, int count) {
  if (!m_in) return;
  float e = m_envelope, m = m_mean_square;
  for (int i = offset; i < offset + count; ++i) {
    const float x2 = m_in[i] * m_in[i];
    m = Flush(x2 + m_ms_coef * (m - x2));
    const float r = std::sqrt(m);
    const float d = e - r;
    e = Flush(r + d * (d < 0.0f ? m_attack : m_release));
  }
  m_envelope = e;
  m_mean_square = m;
}
