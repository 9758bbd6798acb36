/*
 * Runs a one-pole filter sample by sample and stops computing once the output has come to rest.
 * Open fetches the coefficient table and installs a modulated kernel; after that, plug-state
 * changes refresh m_k and pick the kernel that fits. m_y and m_k carry the filter from block to
 * block, and the settle check works on the same two. That check is a timed callback that queues
 * itself again until it can install OnePoleHold, which leads to sleep; the next state change puts
 * a kernel back.
 */
#include "modules/filters/ug_filter_1pole.h"

#include <algorithm>
#include <cmath>

#include "engine/master/SampleRateRange.h"
#include "modules/filters/FilterCoefficientTables.h"

// The other methods find plugs by position, so the order here must match kSignal to kFreqScale.
void ug_filter_1pole::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_signal, DR_IN, "Signal", "0", IO_NO_POLYPHONY));
  list.push_back(
      InterfaceObject::Audio(&m_pitch, DR_IN, "Pitch", "5", IO_PLAIN,
                             "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable"));
  list.push_back(InterfaceObject::Audio(&m_output, DR_OUT, "Output", "0", 0));
  list.push_back(InterfaceObject::Var(&m_freq_scale, DR_PARAMETER, DT_LIST, "Freq Scale", "0",
                                      "1 Volt/Octave, 1 Volt/kHz ", IO_PLAIN,
                                      "Switches between 1 Volt per Octave or 1 Volt per kHz response."));
}

int ug_filter_1pole::Open() {
  QueueCallback(m_clock, UG_FUNC(&ug_filter_1pole::OnePoleInitState));
  // The table holds finished k values, which depend on the sample rate, so the rate is its key.
  m_table = tw::AcquireFilterTable(*this, "1 pole l", static_cast<int32_t>(EngineSampleRate()), &tw::FillOnePoleTable);
  ug_base::Open();
  m_y = 0.0f;
  if (static_cast<int>(plugs.size()) < kPlugCount) return 0;  // a pin list this class does not know
  OnePoleSetCutoff(plugs[kPitch]->GetCurrentValue());
  // The modulated kernel reads the pitch at each sample, so it is right whether or not Pitch runs;
  // ChooseKernel can switch to the cheaper one later.
  if (m_low_pass)
    SET_PROCESS_FUNC(&ug_filter_1pole::OnePoleLowPassModulated);
  else
    SET_PROCESS_FUNC(&ug_filter_1pole::OnePoleHighPassModulated);
  return 0;
}

void ug_filter_1pole::OnePoleSetCutoff(float v) { m_k = OnePoleCoefficient(v); }

// v is in volts/10. At 1 volt per kHz, 5 V arrives as 0.5 and means 5000 Hz; at a rate of 48000
// that gives k = e^(-0.654), about 0.52. At volts per octave, anything above 10 V uses the table's
// 10 V entry.
float ug_filter_1pole::OnePoleCoefficient(float v) const {
  if (m_freq_scale != 1 && v >= 0.0f) return m_table->GetValueInterpolated(std::min(v, 1.0f));
  const float rate = EngineSampleRate();
  // Volts per kHz: a negative voltage means 0 Hz (k = 1, the state holds)
  // rather than k above 1, which would grow without bound.
  float f = m_freq_scale == 1 ? std::max(v * 10000.0f, 0.0f) : static_cast<float>(tw::PitchToHz(v));
  f = std::min(f, 0.495f * rate);
  return std::exp(static_cast<float>(-tw::kTwoPi) * f / rate);
}

void ug_filter_1pole::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  if (static_cast<int>(plugs.size()) < kPlugCount) return;
  const UPlug* p = c->destination;
  if (p == plugs[kPitch] || p == plugs[kFreqScale]) OnePoleSetCutoff(plugs[kPitch]->GetCurrentValue());
  if (p == plugs[kSignal]) plugs[kOutput]->TransmitState(m_clock, ST_RUN);
  // This has to come before the settle check, which may install OnePoleHold at once; the other way
  // round the kernel would overwrite the hold while m_settled stayed true.
  ChooseKernel();
  // While m_settled is false a check is already queued, so a second chain of timers is not
  // started.
  if (m_settled) {
    m_settled = false;
    OnePoleSettleCheck();
  }
}

void ug_filter_1pole::ChooseKernel() {
  const bool modulated = plugs[kPitch]->m_state == ST_RUN;
  if (m_low_pass) {
    if (modulated)
      SET_PROCESS_FUNC(&ug_filter_1pole::OnePoleLowPassModulated);
    else
      SET_PROCESS_FUNC(&ug_filter_1pole::OnePoleLowPass);
  } else {
    if (modulated)
      SET_PROCESS_FUNC(&ug_filter_1pole::OnePoleHighPassModulated);
    else
      SET_PROCESS_FUNC(&ug_filter_1pole::OnePoleHighPass);
  }
}

// Starts the state at the value of an input that is not running, so the low-pass does not creep up
// from 0 and the high-pass gives no opening thump.
void ug_filter_1pole::OnePoleInitState() {
  if (static_cast<int>(plugs.size()) < kPlugCount) return;
  if (plugs[kSignal]->m_state != ST_RUN) m_y = plugs[kSignal]->GetCurrentValue();
}

void ug_filter_1pole::OnePoleSettleCheck() {
  if (!std::isfinite(m_y)) m_y = 0.0f;
  if (m_settled) return;
  if (plugs[kSignal]->m_state != ST_RUN) {
    const float x = plugs[kSignal]->GetCurrentValue();
    const float next = x + (m_y - x) * m_k;
    // Pitch may still be running here: once y equals x the step is 0 for every k, so only the
    // input has to be still.
    if (next == m_y || std::fabs(next - m_y) < 1e-6f) {
      m_y = next;
      m_settled = true;
      ResetHoldCount();
      SET_PROCESS_FUNC(&ug_filter_1pole::OnePoleHold);
      return;
    }
  }
  QueueCallback(m_clock + tw::TimerSamples(1.0, EngineSampleRate()), UG_FUNC(&ug_filter_1pole::OnePoleSettleCheck));
}

template <bool kHighPass, bool kModulated>
void ug_filter_1pole::OnePoleKernel(int start, int count) {
  const float* x = m_signal + start;
  const float* pitch = m_pitch + start;
  float* out = m_output + start;
  // State and coefficient in locals for the block (the output buffer may
  // alias the members), written back once.
  float y = m_y;
  float k = m_k;
  for (int i = 0; i < count; ++i) {
    if (kModulated) k = OnePoleCoefficient(pitch[i]);
    // With x = 1, y = 0 and k = 0.5 the state goes to 0.5, then 0.75, while the high-pass gives
    // 0.5, then 0.25.
    y = tw::FlushDenormal(x[i] + (y - x[i]) * k);
    out[i] = kHighPass ? x[i] - y : y;
  }
  m_y = y;
  m_k = k;
}

void ug_filter_1pole::OnePoleLowPass(int s, int n) { OnePoleKernel<false, false>(s, n); }
void ug_filter_1pole::OnePoleHighPass(int s, int n) { OnePoleKernel<true, false>(s, n); }
void ug_filter_1pole::OnePoleLowPassModulated(int s, int n) { OnePoleKernel<false, true>(s, n); }
void ug_filter_1pole::OnePoleHighPassModulated(int s, int n) { OnePoleKernel<true, true>(s, n); }

void ug_filter_1pole::OnePoleHold(int start, int count) {
  std::fill(m_output + start, m_output + start + count, m_low_pass ? m_y : 0.0f);
  m_hold_count -= count;
  if (m_hold_count <= 0) {
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
    plugs[kOutput]->TransmitState(m_clock + static_cast<uint32_t>(count), ST_STOP);
  }
}
