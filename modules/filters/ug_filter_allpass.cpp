/*
 * Runs a second-order all-pass on two stored states, w1 and w2, and goes to sleep when they stop
 * moving. Pitch and resonance become the pair a and b, either per sample in the modulated kernel
 * or once per plug-state change for the static one. A settle check, started by a state change and
 * repeated by timer, compares the two states and hands over to AllPassHold. The hold writes the
 * remembered input value, then puts the module to sleep until another state change installs a
 * kernel.
 */
#include "modules/filters/ug_filter_allpass.h"

#include <algorithm>
#include <cmath>

#include "engine/master/SampleRateRange.h"
#include "modules/filters/FilterCoefficientTables.h"

void ug_filter_allpass::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_signal, DR_IN, "Signal", "0", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Audio(&m_pitch, DR_IN, "Pitch", "5", IO_PLAIN,
                                        "Controls the Filter's 'Cutoff'. 1 Volt per Octave"));
  list.push_back(InterfaceObject::Audio(&m_resonance, DR_IN, "Resonance", "5", IO_PLAIN,
                                        "Controls the rollover frequency band width"));
  list.push_back(InterfaceObject::Audio(&m_output, DR_OUT, "Output", "0", 0));
  list.push_back(InterfaceObject::Var(&m_freq_scale, DR_PARAMETER, DT_LIST, "Freq Scale", "0",
                                      "1 Volt/Octave, 1 Volt/kHz ", 0,
                                      "Switches between 1 Volt per Octave or 1 Volt per kHz response."));
}

int ug_filter_allpass::Open() {
  // Both tables are indexed by frequency as a fraction of the sample rate, so they do not depend
  // on the rate and share the fixed key -1.
  m_table_a = tw::AcquireFilterTable(*this, "ug_filter_allpass A", -1, &tw::FillAllPassTableA);
  m_table_b = tw::AcquireFilterTable(*this, "ug_filter_allpass B", -1, &tw::FillAllPassTableB);
  ug_base::Open();
  m_w1 = m_w2 = 0.0f;
  if (static_cast<int>(plugs.size()) < kPlugCount) return 0;  // a pin list this class does not know
  AllPassSetCoefficients(plugs[kPitch]->GetCurrentValue(), plugs[kResonance]->GetCurrentValue());
  SET_PROCESS_FUNC(&ug_filter_allpass::AllPassModulated);
  return 0;
}

// p and r are in volts/10. At 1 volt per kHz and a rate of 48000, p = 0.6 means 6000 Hz, so fn =
// 0.125; r = 0.5 gives q = 1.25. Then b = e^(-0.982), about 0.375, and a = 1.414 e^(-0.491), about
// 0.866.
ug_filter_allpass::Coefficients ug_filter_allpass::AllPassCoefficients(float p, float r) const {
  const float q = std::clamp(r * 1.5f + 0.5f, 0.5f, 4.0f);
  const float rate = EngineSampleRate();
  float f;
  if (m_freq_scale == 1)
    f = std::max(p * 10000.0f, 0.0f);
  else
    f = static_cast<float>(tw::PitchToHz(p));
  const float fn = std::min(f / rate, 0.5f);
  if (p >= 0.0f) {
    // fn * q can reach 0.5 * 4 = 2, so it is capped at 1 before the lookup. Reading table A at
    // half of u gives the square root of b, the decay factor that a needs.
    const float u = std::min(fn * q, 1.0f);
    return {m_table_b->GetValueInterpolated(fn) * m_table_a->GetValueInterpolated(u * 0.5f),
            m_table_a->GetValueInterpolated(u)};
  }
  const float pi = static_cast<float>(tw::kTwoPi * 0.5);
  return {2.0f * std::cos(2.0f * pi * fn) * std::exp(-pi * fn * q), std::exp(-2.0f * pi * fn * q)};
}

void ug_filter_allpass::AllPassSetCoefficients(float p, float r) { m_c = AllPassCoefficients(p, r); }

void ug_filter_allpass::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  if (static_cast<int>(plugs.size()) < kPlugCount) return;
  const UPlug* p = c->destination;
  if (p == plugs[kResonance] || p == plugs[kPitch] || p == plugs[kFreqScale])
    AllPassSetCoefficients(plugs[kPitch]->GetCurrentValue(), plugs[kResonance]->GetCurrentValue());
  if (p == plugs[kSignal]) plugs[kOutput]->TransmitState(m_clock, ST_RUN);
  if (plugs[kPitch]->m_state == ST_RUN)
    SET_PROCESS_FUNC(&ug_filter_allpass::AllPassModulated);
  else
    SET_PROCESS_FUNC(&ug_filter_allpass::AllPassStatic);
  // The check may replace the kernel just installed with AllPassHold, so it has to run last.
  if (m_settled) {
    m_settled = false;
    AllPassSettleCheck();
  }
}

void ug_filter_allpass::AllPassSettleCheck() {
  // A state that is not finite would circulate through the feedback for good, so both are cleared
  // together.
  if (!std::isfinite(m_w1) || !std::isfinite(m_w2)) m_w1 = m_w2 = 0.0f;
  if (m_settled) return;
  if (plugs[kSignal]->m_state != ST_RUN) {
    const float x = plugs[kSignal]->GetCurrentValue();
    const float w = tw::FlushDenormal(x + m_c.a * m_w1 - m_c.b * m_w2);
    if (w == m_w1 || std::fabs(m_w1 - m_w2) < 1.5e-6f) {
      m_w1 = m_w2 = w;
      // The input is kept because the state settles elsewhere: with x = 1, a = 0.866 and b =
      // 0.375, w rests at 1 / (1 - a + b), about 1.96, while the output is 1.
      m_hold_value = x;
      m_settled = true;
      ResetHoldCount();
      SET_PROCESS_FUNC(&ug_filter_allpass::AllPassHold);
      return;
    }
  }
  QueueCallback(m_clock + tw::TimerSamples(1.0, EngineSampleRate()), UG_FUNC(&ug_filter_allpass::AllPassSettleCheck));
}

template <bool kModulated>
void ug_filter_allpass::AllPassKernel(int start, int count) {
  const float* x = m_signal + start;
  const float* pitch = m_pitch + start;
  const float* res = m_resonance + start;
  float* out = m_output + start;
  // State and coefficients in locals for the block (the output buffer may
  // alias the members), written back once.
  float w1 = m_w1;
  float w2 = m_w2;
  Coefficients c = m_c;
  for (int i = 0; i < count; ++i) {
    if (kModulated) c = AllPassCoefficients(pitch[i], res[i]);
    const float w = x[i] + c.a * w1 - c.b * w2;
    // Needs the states of the previous two samples, so it must come before the shift below.
    out[i] = c.b * w - c.a * w1 + w2;
    w2 = w1;
    // Flushing w1 alone is enough, since w2 takes its value from w1 one sample later.
    w1 = tw::FlushDenormal(w);
  }
  m_w1 = w1;
  m_w2 = w2;
  m_c = c;
}

void ug_filter_allpass::AllPassStatic(int s, int n) { AllPassKernel<false>(s, n); }
void ug_filter_allpass::AllPassModulated(int s, int n) { AllPassKernel<true>(s, n); }

void ug_filter_allpass::AllPassHold(int start, int count) {
  // The settled output of an all-pass fed a constant is that constant (it
  // passes DC at gain 1); the state itself is not the output.
  std::fill(m_output + start, m_output + start + count, m_hold_value);
  // The engine block may arrive in several pieces; the count runs across calls, so the module
  // sleeps only after the hold has covered it all.
  m_hold_count -= count;
  if (m_hold_count <= 0) {
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
    plugs[kOutput]->TransmitState(m_clock + static_cast<uint32_t>(count), ST_STOP);
  }
}
