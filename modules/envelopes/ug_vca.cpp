/*
 * Multiplies a signal by a gain that a response curve derives from a volume, and limits a signal
 * between two bounds that may themselves move. In ug_vca the response curve decides both the table
 * and the kernel, so OnPlugStateChange refreshes table, gain and kernel together. m_gain counts
 * only while the volume is settled; a running volume is converted sample by sample. Both modules
 * finish with a hold kernel that writes the settled output until m_hold_count is used up and then
 * sleeps until a state change picks a kernel again.
 */
#include "modules/envelopes/ug_vca.h"

#include <algorithm>
#include <cmath>

#include "engine/graph/LookupTable.h"
#include "modules/envelopes/GainCurves.h"
#include "modules/envelopes/ModuleSamples.h"

namespace {
// Orders states so that ST_RUN wins over the settled ones.
state_type Highest(state_type a, state_type b) { return a > b ? a : b; }
}  // namespace

// --- ug_vca ---

ug_vca::ug_vca() { SET_PROCESS_FUNC(&ug_vca::ProcessCurve); }

void ug_vca::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(
      &m_signal, DR_IN, "Signal", "0", IO_NO_POLYPHONY,
      "The 2 inputs are Multiplied (Ring Modulated). Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / 10 "));
  list.push_back(InterfaceObject::Audio(&m_volume, DR_IN, "Volume", "8", IO_PLAIN));
  list.push_back(InterfaceObject::Audio(&m_output, DR_OUT, "Output", "0"));
  list.push_back(InterfaceObject::Var(
      &m_response_curve, DR_IN, DT_LIST, "Response Curve", "1", "Exponential=1,Linear,Decibel,Decibel (old)=0", 0,
      "In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)"));
}

// SelectTable needs the three tables fetched, and VolumeToGain needs the table it selects, so the
// first gain comes last.
int ug_vca::Open() {
  m_trunc_exp_curve = tw::GetGainCurve(this, tw::GainCurve::TruncExp);
  m_db_old_curve = tw::GetGainCurve(this, tw::GainCurve::DbOld);
  m_db_curve = tw::GetGainCurve(this, tw::GainCurve::Db);
  SelectTable();
  ug_base::Open();
  for (float** in : {&m_signal, &m_volume}) tw::BindMissingInput(this, *in);
  tw::BindMissingOutput(this, m_spare, m_output);
  m_gain = VolumeToGain(tw::SampleAt(this, m_volume));
  return 0;
}

// Both the signal and the volume must be polyphonic; one of them alone, or an absent plug, gives
// false.
bool ug_vca::HasPolyphonicInput() {
  auto poly = [this](int i) {
    UPlug* p = tw::PlugOrNull(this, i);
    return p && (p->flags & PF_POLYPHONIC);
  };
  return poly(kSignal) && poly(kVolume);
}

// Maps a list value outside the known range to the exponential curve, so the switches below can
// treat that curve as their default.
int ug_vca::Curve() const {
  if (m_response_curve >= CURVE_DB_OLD && m_response_curve <= CURVE_DB) return m_response_curve;
  return CURVE_EXPONENTIAL;
}

// The linear curve also lands on the default table, but VolumeToGain returns before reading it.
void ug_vca::SelectTable() {
  switch (Curve()) {
    case CURVE_DB_OLD: m_table = m_db_old_curve; break;
    case CURVE_DB: m_table = m_db_curve; break;
    default: m_table = m_trunc_exp_curve; break;
  }
}

// Negative volumes count as 0. The tables serve 0..1 (0 to 10 V); above that the curve's formula
// takes over, except for the linear curve, which has no table.
float ug_vca::VolumeToGain(float v) const {
  v = std::max(v, 0.0f);
  const int curve = Curve();
  if (curve == CURVE_LINEAR) return v;
  if (v <= 1.0f) return m_table->GetValueInterpolated(v);
  switch (curve) {
    // Gives 1 at v = 1 and grows tenfold for each further 2 V: v = 1.2 gives 10^(5 * 0.2) = 10.
    case CURVE_DB_OLD: return static_cast<float>(std::pow(10.0, 5.0 * (v - 1.0)));
    case CURVE_DB: return tw::DbGainAboveUnity(v);
    // The exponential law continued past 10 V: it gives 1 at v = 1, and v = 1.2 gives 1 + 0.822 /
    // 0.950, about 1.87.
    default: return static_cast<float>(1.0 - (1.0 - std::exp(-3.0 * (1.0 - v))) / (1.0 - std::exp(-3.0)));
  }
}

void ug_vca::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  const int index = tw::PlugIndexOf(this, c->destination);
  // The stored gain belongs to the old curve, so it is redone at once; the volume itself may not
  // have changed and would send no event of its own.
  if (index == kResponseCurve) {
    SelectTable();
    m_gain = VolumeToGain(tw::SampleAt(this, m_volume));
  }
  if (index == kVolume && s != ST_RUN) m_gain = VolumeToGain(tw::SampleAt(this, m_volume));
  const state_type sig = tw::PlugStateAt(this, kSignal);
  const state_type vol = tw::PlugStateAt(this, kVolume);
  state_type d = Highest(sig, vol);
  // With the signal settled at 0 the output is 0 whatever the volume does, so a running volume
  // need not keep the module awake.
  if (sig != ST_RUN && tw::SampleAt(this, m_signal) == 0.0f) d = ST_STATIC;
  if (vol != ST_RUN) {
    const float v = tw::SampleAt(this, m_volume);
    if (Curve() == CURVE_LINEAR ? v == 0.0f : v <= 0.0f) d = ST_STATIC;
  }
  if (d == ST_RUN) {
    // The volume decides the kernel: once it is settled, m_gain holds the result of any curve and
    // one multiplication per sample is enough.
    if (vol != ST_RUN)
      SET_PROCESS_FUNC(&ug_vca::ProcessStatic);
    else if (Curve() == CURVE_LINEAR)
      SET_PROCESS_FUNC(&ug_vca::ProcessLinear);
    else
      SET_PROCESS_FUNC(&ug_vca::ProcessCurve);
  } else {
    // Settled: announced as a static change even when no input changed
    // state (a new response curve changes the value too).
    d = ST_STATIC;
    ResetHoldCount();
    SET_PROCESS_FUNC(&ug_vca::ProcessHold);
  }
  tw::TransmitOn(this, kOutput, time, d);
}

void ug_vca::ProcessStatic(int start, int n) {
  const float g = m_gain;
  for (int i = start; i < start + n; ++i) m_output[i] = g * m_signal[i];
}

// The clamp matches VolumeToGain, so a negative volume gives silence here too instead of inverting
// the signal.
void ug_vca::ProcessLinear(int start, int n) {
  for (int i = start; i < start + n; ++i) m_output[i] = m_signal[i] * std::max(m_volume[i], 0.0f);
}

// The table is read directly up to 1.0, and only louder samples take the longer path through
// VolumeToGain.
void ug_vca::ProcessCurve(int start, int n) {
  const ULookup* table = m_table;
  for (int i = start; i < start + n; ++i) {
    const float v = m_volume[i];
    const float g = v > 1.0f ? VolumeToGain(v) : table->GetValueInterpolated(v);
    m_output[i] = g * m_signal[i];
  }
}

// One product fills the whole piece, taken from the first sample, because the output is treated as
// constant once settled.
void ug_vca::ProcessHold(int start, int n) {
  std::fill(m_output + start, m_output + start + n, m_signal[start] * m_gain);
  m_hold_count -= n;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

// --- ug_clipper ---

ug_clipper::ug_clipper() { SET_PROCESS_FUNC(&ug_clipper::ProcessClip); }

void ug_clipper::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_in, DR_IN, "Signal In", "0", IO_PLAIN));
  list.push_back(
      InterfaceObject::Audio(&m_hi, DR_IN, "Hi Limit", "5", IO_PLAIN, "Clips any input signal above this voltage"));
  InterfaceObject lo =
      InterfaceObject::Audio(&m_lo, DR_IN, "Lo Limit", "-2", IO_PLAIN, "Clips any input signal below this voltage");
  lo.metaData = "-100, 0, 0, -10";
  list.push_back(lo);
  list.push_back(InterfaceObject::Audio(&m_out, DR_OUT, "Signal Out", ""));
}

int ug_clipper::Open() {
  ug_base::Open();
  for (float** in : {&m_in, &m_hi, &m_lo}) tw::BindMissingInput(this, *in);
  tw::BindMissingOutput(this, m_spare, m_out);
  SET_PROCESS_FUNC(&ug_clipper::ProcessClip);
  return 0;
}

// The plug that changed doesn't matter: the state is worked out afresh from all three inputs, and
// there is no stored gain to refresh.
void ug_clipper::OnPlugStateChange(uint32_t time, connector* /*c*/, state_type /*s*/) {
  state_type out = Highest(tw::PlugStateAt(this, kSignalIn),
                           Highest(tw::PlugStateAt(this, kHiLimit), tw::PlugStateAt(this, kLoLimit)));
  if (out == ST_RUN) {
    SET_PROCESS_FUNC(&ug_clipper::ProcessClip);
  } else {
    out = ST_STATIC;
    ResetHoldCount();
    SET_PROCESS_FUNC(&ug_clipper::ProcessHold);
  }
  tw::TransmitOn(this, kSignalOut, time, out);
}

// The limits are read per sample, so they can be modulated like the signal. With limits of 5 V and
// -2 V (0.5 and -0.2), an input of 0.7 gives 0.5, -0.3 gives -0.2 and 0.1 passes unchanged.
void ug_clipper::ProcessClip(int start, int n) {
  for (int i = start; i < start + n; ++i) {
    const float x = m_in[i], hi = m_hi[i], lo = m_lo[i];
    // The high limit is tested first: with the limits crossed, inputs
    // above the high limit give it and all others the low limit.
    m_out[i] = x > hi ? hi : (x < lo ? lo : x);
  }
}

// Reuses the running kernel, as settled inputs give the same result for each sample, and sleeps
// once the count is used up.
void ug_clipper::ProcessHold(int start, int n) {
  ProcessClip(start, n);
  m_hold_count -= n;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}
