/*
 * Runs a two-integrator state-variable filter whose low-pass, high-pass, band-pass and band-reject
 * outputs come from one recurrence. Plug changes latch damping, cutoff limit and cutoff, then
 * choose the cheapest kernel that serves the connected outputs and running inputs. The kernels
 * share the state in m_l and m_b, so one can take over from another between calls without a jump.
 * A settle check, repeated once per second while the filter is awake, switches to a constant
 * output once the input has stopped and the state has converged; that hold then leads to sleep
 * until a plug changes.
 */
#include "modules/filters/ug_filter_sv.h"

#include <algorithm>
#include <cmath>

#include "engine/master/SampleRateRange.h"
#include "modules/filters/FilterCoefficientTables.h"

namespace {
// Keeps the damping above zero: 2 - 2 * 0.9992 = 0.0016. It also bounds the limit table's index,
// as 512 * 0.9992 = 511.59 truncates to 511.
constexpr float kMaxResonance = 0.9992f;
// Floor for the latched cutoff only. The kernels that read pitch per sample don't apply it and can
// reach f = 0, where both integrators stand still.
constexpr float kMinCutoff = 0.00001f;

// r limited to 0 .. 0.9992; NaN counts as 0.
float ClampResonance(float r) {
  r = r > 0.0f ? r : 0.0f;
  return r < kMaxResonance ? r : kMaxResonance;
}
}  // namespace

void ug_filter_sv::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_signal, DR_IN, "Signal", "0", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Audio(&m_pitch, DR_IN, "Pitch", "5", IO_PLAIN,
                                        "Controls the Filter's 'Cutoff'. 1 Volt per Octave"));
  list.push_back(
      InterfaceObject::Audio(&m_resonance, DR_IN, "Resonance", "5", IO_PLAIN, "Emphasises the Cutoff frequency"));
  list.push_back(InterfaceObject::Audio(&m_lp, DR_OUT, "Low Pass", "0", 0));
  list.push_back(InterfaceObject::Audio(&m_hp, DR_OUT, "Hi Pass", "0", 0));
  list.push_back(InterfaceObject::Audio(&m_bp, DR_OUT, "Band Pass", "0", 0));
  list.push_back(InterfaceObject::Audio(&m_br, DR_OUT, "Band Reject", "0", 0));
  list.push_back(InterfaceObject::Var(&m_freq_scale, DR_PARAMETER, DT_LIST, "Freq Scale", "0",
                                      "1 Volt/Octave, 1 Volt/kHz ", 0,
                                      "Switches between 1 Volt per Octave or 1 Volt per kHz response."));
}

int ug_filter_sv::Open() {
  QueueCallback(m_clock, UG_FUNC(&ug_filter_sv::SvInitState));
  // The cutoff table is requested per whole-number sample rate. The limit table is indexed by
  // resonance alone, so it uses the same key, -1, at every rate.
  m_cutoff_table = tw::AcquireFilterTable(*this, "ug_filter_sv Cutoff", static_cast<int32_t>(EngineSampleRate()),
                                          &tw::FillSvCutoffTable);
  m_limit_table = tw::AcquireFilterTable(*this, "ug_filter_sv Resonance Limit", -1, &tw::FillSvResonanceLimitTable);
  m_cutoff = m_cutoff_table->data;
  ug_base::Open();
  if (static_cast<int>(plugs.size()) < kPlugCount) return 0;  // a pin list this class does not know
  SET_PROCESS_FUNC(&ug_filter_sv::SvGeneral);
  const auto unconnected = [this](int i) { return !plugs[i]->IsConnected(); };
  // Each flag says that the other three outputs are unconnected, so both are true when nothing is
  // connected; OnPlugStateChange tests m_lp_only first.
  m_lp_only = unconnected(kBandPass) && unconnected(kBandReject) && unconnected(kHiPass);
  m_hp_only = unconnected(kBandPass) && unconnected(kBandReject) && unconnected(kLowPass);
  // The limit has to be latched before the cutoff, because SvCutoff caps its result with m_limit.
  const float r = plugs[kResonance]->GetCurrentValue();
  m_q = SvDamping(r);
  m_limit = SvResonanceLimit(r);
  m_f = SvCutoff(plugs[kPitch]->GetCurrentValue());
  return 0;
}

float ug_filter_sv::SvDamping(float r) const { return 2.0f - 2.0f * ClampResonance(r); }

float ug_filter_sv::SvResonanceLimit(float r) const {
  return m_limit_table->data[static_cast<int>(512.0f * ClampResonance(r))];
}

float ug_filter_sv::CutoffUnlimited(float v) const {
  // The table serves the common case without asking for the sample rate
  // (an out-of-line call, per sample in the modulated kernels).
  if (m_freq_scale != 1) {
    if (v >= 0.0f) {
      // Pitch is in volts/10, so 5 V (0.5) lands on entry 256, and 0.501 gives 256.512: entry 256
      // plus 0.512 of the step to 257. Returning early at 512 keeps i + 1 within the last entry
      // used.
      const float pos = v * 512.0f;
      if (pos >= 512.0f) return m_cutoff[512];
      const int i = static_cast<int>(pos);  // floor: pos is not negative
      return m_cutoff[i] + (m_cutoff[i + 1] - m_cutoff[i]) * (pos - static_cast<float>(i));
    }
    return static_cast<float>(tw::kTwoPi * tw::PitchToHz(v) / EngineSampleRate());
  }
  // Volts per kHz: negative voltages give 0 Hz (the filter holds) instead
  // of a negative f, with which the filter grows without bound.
  const float f = static_cast<float>(tw::kTwoPi) * v * 10000.0f / EngineSampleRate();
  return f > 0.0f ? f : 0.0f;
}

float ug_filter_sv::SvCutoff(float v) const {
  float f = CutoffUnlimited(v);
  // The floor comes before the cap, so the resonance limit wins if the two ever conflict.
  if (m_freq_scale == 1 || v < 0.0f) f = f > kMinCutoff ? f : kMinCutoff;
  return f < m_limit ? f : m_limit;  // NaN gives the limit
}

void ug_filter_sv::TransmitAll(uint32_t time, state_type s) {
  for (int i = kLowPass; i <= kBandReject; ++i) plugs[i]->TransmitState(time, s);
}

void ug_filter_sv::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  if (static_cast<int>(plugs.size()) < kPlugCount) return;
  const UPlug* p = c->destination;
  if (p == plugs[kResonance]) {
    const float r = plugs[kResonance]->GetCurrentValue();
    m_q = SvDamping(r);
    m_limit = SvResonanceLimit(r);
  }
  // The cutoff is taken afresh from the pitch whenever the limit moves too:
  // capping the latched f would keep a lowered cutoff after the resonance
  // falls again.
  if (p == plugs[kResonance] || p == plugs[kPitch] || p == plugs[kFreqScale])
    m_f = SvCutoff(plugs[kPitch]->GetCurrentValue());
  // Any change of the input, even its stop, sets the outputs running, since the filter goes on
  // ringing after the input is constant.
  if (p == plugs[kSignal]) TransmitAll(m_clock, ST_RUN);

  // A running resonance needs SvGeneral, the one kernel that reads it per sample. A high-pass with
  // running pitch also goes there, as it has no modulated kernel of its own.
  const bool pitchRuns = plugs[kPitch]->m_state == ST_RUN;
  if (plugs[kResonance]->m_state == ST_RUN)
    SET_PROCESS_FUNC(&ug_filter_sv::SvGeneral);
  else if (m_lp_only)
    SetProcessFunction(pitchRuns ? static_cast<process_func_ptr>(&ug_filter_sv::SvLowPassModulated)
                                 : static_cast<process_func_ptr>(&ug_filter_sv::SvLowPass));
  else if (m_hp_only && !pitchRuns)
    SET_PROCESS_FUNC(&ug_filter_sv::SvHighPass);
  else
    SET_PROCESS_FUNC(&ug_filter_sv::SvGeneral);

  // This must follow the kernel choice: the check may find the filter still at rest and replace
  // the kernel with SvHold. If m_settled is already false, no second chain of checks is started.
  if (m_settled) {
    m_settled = false;
    SvSettleCheck();
  }
}

void ug_filter_sv::SvInitState() {
  if (static_cast<int>(plugs.size()) < kPlugCount) return;
  // Starting the low-pass state at a constant input avoids a start-up sweep: with b at 0, the
  // first h is x - l = 0.
  if (plugs[kSignal]->m_state != ST_RUN) m_l = plugs[kSignal]->GetCurrentValue();
}

void ug_filter_sv::SvSettleCheck() {
  // A state that has become infinite or NaN would feed back into itself for good, so it is cleared
  // even when the filter is settled.
  if (!std::isfinite(m_l)) m_l = 0.0f;
  if (!std::isfinite(m_b)) m_b = 0.0f;
  if (m_settled) return;
  if (plugs[kSignal]->m_state != ST_RUN) {
    const float x = plugs[kSignal]->GetCurrentValue();
    // Rehearses the recurrence on copies to find l two samples ahead. The filter counts as settled
    // if l would not change, or if it is close enough: x = 0.5, l = 0.4999996 and b = 0.0000002
    // sum to about 0.0000006, under the 0.000001 threshold.
    const float l1 = m_l + m_f * m_b;
    const float h = x - m_q * m_b - l1;
    const float b1 = tw::FlushDenormal(m_b + m_f * h);
    const float l2 = l1 + m_f * b1;
    if (l2 == m_l || std::fabs(m_l - x) + std::fabs(m_b) < 1e-6f) {
      // Snapping l to the input makes the held output exactly equal to it, and clearing b lets the
      // next wake-up start from rest.
      m_l = x;
      m_b = 0.0f;
      m_settled = true;
      ResetHoldCount();
      SET_PROCESS_FUNC(&ug_filter_sv::SvHold);
      return;
    }
  }
  QueueCallback(m_clock + tw::TimerSamples(1.0, EngineSampleRate()), UG_FUNC(&ug_filter_sv::SvSettleCheck));
}

void ug_filter_sv::SvGeneral(int start, int count) {
  const float* x = m_signal + start;
  const float* pitch = m_pitch + start;
  const float* res = m_resonance + start;
  float l = m_l;
  float b = m_b;
  for (int i = 0; i < count; ++i) {
    const float limit = SvResonanceLimit(res[i]);
    const float q = SvDamping(res[i]);
    float f = CutoffUnlimited(pitch[i]);
    f = f < limit ? f : limit;
    // The order matters: l takes the previous b, h the new l, and b the new h. From rest with x =
    // 1, q = 1 and f = 0.1, the first sample gives l = 0, h = 1, b = 0.1; the second gives l =
    // 0.01, h = 0.89, b = 0.189.
    l += f * b;
    const float h = x[i] - q * b - l;
    b = tw::FlushDenormal(b + f * h);
    m_lp[start + i] = l;
    m_hp[start + i] = h;
    m_bp[start + i] = b;
    m_br[start + i] = h + l;
  }
  m_l = l;
  m_b = b;
}

template <bool kHighPass, bool kModulated>
void ug_filter_sv::SvOneOutputKernel(int start, int count) {
  // Same recurrence as SvGeneral, but it writes a single output buffer. Damping and limit can be
  // the latched values because this kernel is chosen only while resonance is not running.
  const float* x = m_signal + start;
  const float* pitch = m_pitch + start;
  float* out = (kHighPass ? m_hp : m_lp) + start;
  const float q = m_q;
  const float limit = m_limit;
  float f = m_f;
  float l = m_l;
  float b = m_b;
  for (int i = 0; i < count; ++i) {
    if (kModulated) {
      f = CutoffUnlimited(pitch[i]);
      f = f < limit ? f : limit;
    }
    l += f * b;
    const float h = x[i] - q * b - l;
    b = tw::FlushDenormal(b + f * h);
    out[i] = kHighPass ? h : l;
  }
  m_l = l;
  m_b = b;
}

void ug_filter_sv::SvLowPass(int s, int n) { SvOneOutputKernel<false, false>(s, n); }
void ug_filter_sv::SvLowPassModulated(int s, int n) { SvOneOutputKernel<false, true>(s, n); }
void ug_filter_sv::SvHighPass(int s, int n) { SvOneOutputKernel<true, false>(s, n); }

void ug_filter_sv::SvHold(int start, int count) {
  // Settled on a constant input: low-pass and band-reject pass it, the
  // high-pass and band-pass outputs are 0.
  std::fill(m_lp + start, m_lp + start + count, m_l);
  std::fill(m_hp + start, m_hp + start + count, 0.0f);
  std::fill(m_bp + start, m_bp + start + count, 0.0f);
  std::fill(m_br + start, m_br + start + count, m_l);
  m_hold_count -= count;
  if (m_hold_count <= 0) {
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
    // The stop is stamped at the end of this run, because the samples before that point have just
    // been written.
    TransmitAll(m_clock + static_cast<uint32_t>(count), ST_STOP);
  }
}
