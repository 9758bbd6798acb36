/*
 * Scales audio by gains taken from control inputs, either one input onto two outputs or two inputs
 * onto one. OnPlugStateChange is the hub: it refreshes the folded gains once a control settles,
 * picks the kernel for what still runs and announces the output state. ug_cross_fade reuses the
 * fields of ug_pan with other meanings: m_pan holds the mix, m_left_out the single output,
 * m_left_gain the gain of Input B and m_right_gain that of Input A. Open has to run before the
 * kernels, since it fetches the curves and buffers they read.
 */
#include "modules/envelopes/ug_pan.h"

#include <algorithm>

#include "engine/graph/LookupTable.h"
#include "modules/envelopes/GainCurves.h"
#include "modules/envelopes/ModuleSamples.h"

namespace {
const char* const kFadeLawList = "Equal Intensity (0dB), Equal Power(+3dB), Sqr Root";
const char* const kFadeLawHelp = "Chooses different cross fade laws";

// Relies on ST_RUN comparing above the other states, so that one running input makes the combined
// state running.
state_type Highest(state_type a, state_type b) { return a > b ? a : b; }
// Share of the left side, from a value in volts/10: -5 V is -0.5 and gives 1, 0 V gives 0.5, +5 V
// gives 0. Values beyond +/-5 V are clamped, so the curves are read within 0..1.
float PanPosition(float x) { return std::clamp(0.5f - x, 0.0f, 1.0f); }
}  // namespace

// --- ug_pan ---

ug_pan::ug_pan() { SET_PROCESS_FUNC(&ug_pan::ProcessCurve); }

// The order of the entries has to match the plug enum in the header (Volume 4, Fade Law 5), which
// OnPlugStateChange compares indices with.
void ug_pan::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_input, DR_IN, "Input", "0", IO_NO_POLYPHONY, "Audio signal input"));
  InterfaceObject pan = InterfaceObject::Audio(&m_pan, DR_IN, "Pan", "0", IO_PLAIN, "-5V = Left, +5V = Right");
  pan.metaData = "5,-5,5,-5";
  list.push_back(pan);
  list.push_back(InterfaceObject::Audio(&m_left_out, DR_OUT, "Left Out", "5"));
  list.push_back(InterfaceObject::Audio(&m_right_out, DR_OUT, "Right Out", "5"));
  list.push_back(
      InterfaceObject::Audio(&m_volume, DR_IN, "Volume", "8", IO_PLAIN,
                             "Controls the Volume of the input signal. 10 V = original volume, 0 V = silence"));
  list.push_back(
      InterfaceObject::Var(&m_fade_law, DR_PARAMETER, DT_LIST, "Fade Law", "1", kFadeLawList, 0, kFadeLawHelp));
}

void ug_pan::OpenCurves() {
  m_sin_curve = tw::GetGainCurve(this, tw::GainCurve::SinEqualPower);
  m_equal_power_curve = tw::GetGainCurve(this, tw::GainCurve::EqualPower);
  m_db_curve = tw::GetGainCurve(this, tw::GainCurve::Db);
  SelectCurve();
}

void ug_pan::BindMissingBuffers() {
  for (float** in : {&m_input, &m_pan, &m_volume}) tw::BindMissingInput(this, *in);
  for (float** out : {&m_left_out, &m_right_out}) tw::BindMissingOutput(this, m_spare, *out);
}

// SetPanGains reads through m_curve for the curved laws, so the curves are fetched before the
// first gains are computed.
int ug_pan::Open() {
  OpenCurves();
  ug_base::Open();
  BindMissingBuffers();
  SetPanGains(tw::SampleAt(this, m_pan));
  const float g = VolumeToGain(tw::SampleAt(this, m_volume));
  m_left_gain *= g;
  m_right_gain *= g;
  return 0;
}

// A polyphonic input alone is not enough: Pan (plug 1) or Volume (plug 4) must be polyphonic too.
// An absent plug counts as not polyphonic.
bool ug_pan::HasPolyphonicInput() {
  auto poly = [this](int i) {
    UPlug* p = tw::PlugOrNull(this, i);
    return p && (p->flags & PF_POLYPHONIC);
  };
  return poly(0) && (poly(1) || poly(4));
}

// Law 2 takes m_equal_power_curve, while the law listed as "Equal Power" takes m_sin_curve. Law 0
// is given the sine curve as well, but SetPanGains and the kernel choice bypass it.
void ug_pan::SelectCurve() { m_curve = m_fade_law == 2 ? m_equal_power_curve : m_sin_curve; }

float ug_pan::Curve(float a) const { return m_curve->GetValueInterpolated(a); }

// Overwrites both gains with the bare pan gains, so ug_pan has to multiply the volume in again
// after each call. With law 0, x = 0.3 (3 V) gives a = 0.2, hence 0.2 left and 0.8 right.
void ug_pan::SetPanGains(float x) {
  const float a = PanPosition(x);
  const float b = 1.0f - a;
  if (m_fade_law == 0) {
    m_left_gain = a;
    m_right_gain = b;
  } else {
    m_left_gain = Curve(a);
    m_right_gain = Curve(b);
  }
}

float ug_pan::VolumeToGain(float v) const {
  if (v > 1.0f) return tw::DbGainAboveUnity(v);
  return m_db_curve->GetValueInterpolated(v);
}

void ug_pan::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  const int index = tw::PlugIndexOf(this, c->destination);
  if (index == kFadeLaw) SelectCurve();
  // A running control is skipped because the per-sample kernels don't use the folded gains. Pan
  // and volume are both reapplied whichever one changed, as the gains hold their product.
  if ((index == kPan || index == kVolume || index == kFadeLaw) && s != ST_RUN) {
    SetPanGains(tw::SampleAt(this, m_pan));
    const float g = VolumeToGain(tw::SampleAt(this, m_volume));
    m_left_gain *= g;
    m_right_gain *= g;
  }
  const state_type in = tw::PlugStateAt(this, kInput);
  const state_type pan = tw::PlugStateAt(this, kPan);
  const state_type vol = tw::PlugStateAt(this, kVolume);
  state_type out = Highest(in, Highest(pan, vol));
  // A settled input of 0 gives 0 at any gain, so the module may sleep even while pan or volume
  // runs. Gains left from an earlier setting don't matter here, since they multiply 0.
  if (in != ST_RUN && tw::SampleAt(this, m_input) == 0.0f) out = ST_STATIC;
  if (vol != ST_RUN && tw::SampleAt(this, m_volume) <= 0.0f) out = ST_STATIC;
  if (out != ST_RUN) {
    // The outputs settle: computed for one block, then the module sleeps.
    // A settled output is announced as a static change even when no input
    // changed state (a new fade law changes the value too).
    out = ST_STATIC;
    // A fresh count is needed for each settling: with the spent count of an earlier hold, the
    // module would sleep after the first piece and leave old samples in the rest of the block.
    ResetHoldCount();
    SET_PROCESS_FUNC(&ug_pan::ProcessHold);
  } else if (pan == ST_RUN || vol == ST_RUN) {
    if (m_fade_law == 0)
      SET_PROCESS_FUNC(&ug_pan::ProcessLinear);
    else
      SET_PROCESS_FUNC(&ug_pan::ProcessCurve);
  } else {
    SET_PROCESS_FUNC(&ug_pan::ProcessStatic);
  }
  // Both outputs get the same state at the same time, since one decision covers the pair.
  tw::TransmitOn(this, kLeftOut, time, out);
  tw::TransmitOn(this, kRightOut, time, out);
}

void ug_pan::ProcessStatic(int start, int n) {
  const float* in = m_input + start;
  float* l = m_left_out + start;
  float* r = m_right_out + start;
  const float lg = m_left_gain, rg = m_right_gain;
  for (int i = 0; i < n; ++i) {
    l[i] = lg * in[i];
    r[i] = rg * in[i];
  }
}

// Works from the raw pan and volume buffers, so it is right when either of them runs; a settled
// one simply repeats its value in the buffer.
void ug_pan::ProcessCurve(int start, int n) {
  const ULookup* curve = m_curve;
  for (int i = start; i < start + n; ++i) {
    const float g = VolumeToGain(m_volume[i]);
    const float a = PanPosition(m_pan[i]);
    m_left_out[i] = curve->GetValueInterpolated(a) * g * m_input[i];
    m_right_out[i] = curve->GetValueInterpolated(1.0f - a) * g * m_input[i];
  }
}

void ug_pan::ProcessLinear(int start, int n) {
  for (int i = start; i < start + n; ++i) {
    const float g = VolumeToGain(m_volume[i]);
    const float a = PanPosition(m_pan[i]);
    m_left_out[i] = a * g * m_input[i];
    m_right_out[i] = (1.0f - a) * g * m_input[i];
  }
}

// The engine may split a block into pieces, so samples are counted, not calls: a count of 96
// served as 60 and 36 ends with the second call.
bool ug_pan::CountDownHold(int n) {
  m_hold_count -= n;
  return m_hold_count <= 0;
}

// The piece is written before the switch, so sleep starts with the next call and the outputs keep
// the settled value.
void ug_pan::ProcessHold(int start, int n) {
  ProcessStatic(start, n);
  if (CountDownHold(n)) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

// --- ug_cross_fade ---

ug_cross_fade::ug_cross_fade() { SET_PROCESS_FUNC(&ug_cross_fade::ProcessMixCurve); }

// The indices differ from those of ug_pan (Mix is 2 and Fade Law 4), so this class has its own
// enum and its own OnPlugStateChange.
void ug_cross_fade::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_input, DR_IN, "Input A", "0", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Audio(&m_input_b, DR_IN, "Input B", "0", IO_NO_POLYPHONY));
  InterfaceObject mix = InterfaceObject::Audio(&m_pan, DR_IN, "Mix", "0", IO_PLAIN,
                                               "Varies the mix from +5V - Input A, to -5V - Input B");
  mix.metaData = "5,-5,5,-5";
  list.push_back(mix);
  list.push_back(InterfaceObject::Audio(&m_left_out, DR_OUT, "Signal Out", "5"));
  list.push_back(
      InterfaceObject::Var(&m_fade_law, DR_PARAMETER, DT_LIST, "Fade Law", "1", kFadeLawList, 0, kFadeLawHelp));
}

// Input B is bound separately because BindMissingBuffers knows only the buffers of ug_pan. No
// volume is multiplied into the gains, as this module has no such plug.
int ug_cross_fade::Open() {
  OpenCurves();
  ug_base::Open();
  tw::BindMissingInput(this, m_input_b);
  BindMissingBuffers();
  SetPanGains(tw::SampleAt(this, m_pan));
  return 0;
}

void ug_cross_fade::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  const int index = tw::PlugIndexOf(this, c->destination);
  if (index == kMixFadeLaw) SelectCurve();
  if ((index == kMix || index == kMixFadeLaw) && s != ST_RUN) SetPanGains(tw::SampleAt(this, m_pan));
  state_type out;
  // A moving mix changes the blend even between two settled inputs, so it alone keeps the output
  // running.
  if (tw::PlugStateAt(this, kMix) == ST_RUN) {
    out = ST_RUN;
    if (m_fade_law == 0)
      SET_PROCESS_FUNC(&ug_cross_fade::ProcessMixLinear);
    else
      SET_PROCESS_FUNC(&ug_cross_fade::ProcessMixCurve);
  } else {
    out = Highest(tw::PlugStateAt(this, kInputA), tw::PlugStateAt(this, kInputB));
    if (out == ST_RUN) {
      SET_PROCESS_FUNC(&ug_cross_fade::ProcessMixStatic);
    } else {
      out = ST_STATIC;  // settled: announced as a change (see ug_pan)
      ResetHoldCount();
      SET_PROCESS_FUNC(&ug_cross_fade::ProcessMixHold);
    }
  }
  tw::TransmitOn(this, kSignalOut, time, out);
}

// The gains are crossed on purpose: a mix of +5 V gives a = 0, which puts the full gain in
// m_right_gain, and that one belongs to Input A.
void ug_cross_fade::ProcessMixStatic(int start, int n) {
  const float ga = m_right_gain, gb = m_left_gain;
  for (int i = start; i < start + n; ++i) m_left_out[i] = ga * m_input[i] + gb * m_input_b[i];
}

void ug_cross_fade::ProcessMixCurve(int start, int n) {
  const ULookup* curve = m_curve;
  for (int i = start; i < start + n; ++i) {
    const float a = std::clamp(0.5f - m_pan[i], 0.0f, 1.0f);
    m_left_out[i] = curve->GetValueInterpolated(1.0f - a) * m_input[i] + curve->GetValueInterpolated(a) * m_input_b[i];
  }
}

// A mix of 2.5 V is 0.25, so a = 0.25 and the output is 0.75 of Input A plus 0.25 of Input B. The
// two weights add up to 1 at every position.
void ug_cross_fade::ProcessMixLinear(int start, int n) {
  for (int i = start; i < start + n; ++i) {
    const float a = std::clamp(0.5f - m_pan[i], 0.0f, 1.0f);
    m_left_out[i] = (1.0f - a) * m_input[i] + a * m_input_b[i];
  }
}

// The folded gains are valid here because this kernel is chosen only when the mix is not running.
void ug_cross_fade::ProcessMixHold(int start, int n) {
  ProcessMixStatic(start, n);
  if (CountDownHold(n)) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}
