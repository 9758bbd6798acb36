#include "modules/filters/ug_filter_eq_parametric.h"

#include <cmath>

#include "engine/master/SampleRateRange.h"
#include "modules/filters/ug_filter_biquad.h"

void ug_filter_eq_parametric::ListPlugs(std::vector<InterfaceObject>& list) {
  ListFilterPlugs(list, {&m_signal, &m_pitch, &m_resonance, &m_output, &m_mode, &m_boost, &m_freq_scale}, 0, IO_PLAIN);
}

uint32_t ug_filter_eq_parametric::OneSecond() const { return tw::TimerSamples(1.0, EngineSampleRate()); }

int ug_filter_eq_parametric::Open() {
  ug_base::Open();
  if (plugs.size() <= PN_FREQ_SCALE) {  // a damaged project left plugs out
    SET_PROCESS_FUNC(&ug_base::ProcessNothing);
    return 0;
  }
  SET_PROCESS_FUNC(&ug_filter_eq_parametric::EqModulated);
  m_x0 = m_x1 = m_x2 = m_y1 = m_y2 = 0.0f;
  m_hold = 0.0f;
  EqSettleCheck();
  return 0;
}

void ug_filter_eq_parametric::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  if (plugs.size() <= PN_FREQ_SCALE) return;
  UPlug* p = c->destination;
  if (p == plugs[PN_BOOST] || p == plugs[PN_RESONANCE] || p == plugs[PN_PITCH] || p == plugs[PN_FREQ_SCALE]) {
    EqSetCoefficients(plugs[PN_PITCH]->GetCurrentValue(), plugs[PN_RESONANCE]->GetCurrentValue(),
                      plugs[PN_BOOST]->GetCurrentValue());
  } else if (p == plugs[PN_SIGNAL]) {
    plugs[PN_OUTPUT]->TransmitState(m_clock, ST_RUN);
    if (m_settled) {
      m_settled = false;
      QueueCallback(m_clock + OneSecond(), UG_FUNC(&ug_filter_eq_parametric::EqSettleCheck));
    }
  }
  if (plugs[PN_PITCH]->m_state == ST_RUN)
    SET_PROCESS_FUNC(&ug_filter_eq_parametric::EqModulated);
  else
    SET_PROCESS_FUNC(&ug_filter_eq_parametric::EqStatic);
}

// Audio thread.
ug_filter_eq_parametric::Coefficients ug_filter_eq_parametric::EqCoefficients(float p, float r, float g) const {
  const double f0 = m_freq_scale == 0 ? 440.0 * std::pow(2.0, p * 10.0 - 5.0) : p * 10000.0;
  const double A = std::pow(10.0, g * 100.0 * 0.025);
  const double bw = r * 10.0;
  const double w0 = static_cast<double>(6.2831854820251465f) * f0 / EngineSampleRate();
  const double sn = std::sin(w0);
  const double cs = std::cos(w0);
  // As w0 goes to a zero of sin(w0), alpha goes to 0 (a flat band); the
  // formula itself would divide 0 by 0 there.
  const double alpha = sn == 0.0 ? 0.0 : sn * std::sinh(0.34657359027997264 * bw * w0 / sn);
  const double a0 = 1.0 + alpha / A;
  const double b0 = (1.0 + alpha * A) / a0;
  const double b1 = -2.0 * cs / a0;
  const double b2 = (1.0 - alpha * A) / a0;
  const double a1 = -2.0 * cs / a0;
  const double a2 = (1.0 - alpha / A) / a0;
  const auto fin = [](double v) { return std::isfinite(static_cast<float>(v)); };
  // With alpha 0 the band is flat (numerator equals denominator); plain
  // pass-through coefficients say so without the rounding drift of the
  // double pole at 0 Hz.
  if (alpha != 0.0 && fin(b0) && fin(b1) && fin(b2) && fin(a1) && fin(a2))
    return {static_cast<float>(b0), static_cast<float>(b1), static_cast<float>(b2), static_cast<float>(a1),
            static_cast<float>(a2)};
  return {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

void ug_filter_eq_parametric::EqSetCoefficients(float p, float r, float g) { m_c = EqCoefficients(p, r, g); }

// The band's coefficients and history, copied into locals for the length
// of a block so they stay in registers (the output buffer may alias the
// members), and written back once.
struct ug_filter_eq_parametric::Band {
  Coefficients c;
  float x1, x2, y1, y2;

  explicit Band(const ug_filter_eq_parametric& f) : c(f.m_c), x1(f.m_x1), x2(f.m_x2), y1(f.m_y1), y2(f.m_y2) {}

  void StoreTo(ug_filter_eq_parametric& f) const {
    f.m_c = c;
    f.m_x1 = x1;
    f.m_x2 = x2;
    f.m_y1 = y1;
    f.m_y2 = y2;
  }

  float Step(float x) {
    const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

void ug_filter_eq_parametric::EqStatic(int start_pos, int sampleframes) {
  const float* in = m_signal + start_pos;
  float* out = m_output + start_pos;
  Band band(*this);
  for (int i = 0; i < sampleframes; ++i) out[i] = band.Step(in[i]);
  band.StoreTo(*this);
}

void ug_filter_eq_parametric::EqModulated(int start_pos, int sampleframes) {
  const float* in = m_signal + start_pos;
  const float* pitch = m_pitch + start_pos;
  const float* res = m_resonance + start_pos;
  const float* boost = m_boost + start_pos;
  float* out = m_output + start_pos;
  Band band(*this);
  for (int i = 0; i < sampleframes; ++i) {
    band.c = EqCoefficients(pitch[i], res[i], boost[i]);
    out[i] = band.Step(in[i]);
  }
  band.StoreTo(*this);
}

void ug_filter_eq_parametric::EqHold(int start_pos, int sampleframes) {
  float* out = m_output + start_pos;
  for (int i = 0; i < sampleframes; ++i) out[i] = m_hold;
  m_hold_count -= sampleframes;
  if (m_hold_count <= 0) {
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
    plugs[PN_OUTPUT]->TransmitState(m_clock, ST_STOP);
  }
}

// Timed callback (and once from Open), audio thread.
void ug_filter_eq_parametric::EqSettleCheck() {
  if (!std::isfinite(m_hold)) m_hold = 0.0f;
  // An unstable band (centre frequency above half the sample rate) may run
  // away; start it afresh rather than output undefined values for good.
  if (!std::isfinite(m_y1) || !std::isfinite(m_y2)) m_x0 = m_x1 = m_x2 = m_y1 = m_y2 = 0.0f;
  if (m_settled) return;
  if (plugs[PN_SIGNAL]->m_state == ST_RUN) {
    QueueCallback(m_clock + OneSecond(), UG_FUNC(&ug_filter_eq_parametric::EqSettleCheck));
    return;
  }
  m_hold = plugs[PN_SIGNAL]->GetCurrentValue();
  m_settled = true;
  ResetHoldCount();
  SET_PROCESS_FUNC(&ug_filter_eq_parametric::EqHold);
}
