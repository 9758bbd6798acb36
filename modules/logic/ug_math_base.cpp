/*
 * Combines two audio inputs sample by sample into one output through a small formula per module.
 * An event on either input makes OnPlugStateChange choose the process function: one of three
 * kernels while the result can still move, otherwise ProcessFirstStaticSample, which hands over to
 * ProcessHoldValue and then to sleep. The modules pass their formulas to the shared Kernel
 * template. Samples are a tenth of the voltage, 1.0 for 10 V, which is why Divide scales by 0.1
 * and Multiply by 10 while the ring modulator needs no factor.
 */
#include "modules/logic/ug_math_base.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs f(x1, x2) per sample; a static operand is read once at offset.
enum class Read { Both, In1Only, In2Only };
// In1Only means that input 1 is the one read per sample, so it fits a static input 2, and In2Only
// is the reverse. Both also serves the lambdas that ignore an operand already folded into a
// constant.
template <Read R, class F>
void Kernel(const float* in1, const float* in2, float* out, int offset, int count, F f) {
  if (!in1 || !in2 || !out) return;
  const float s1 = in1[offset], s2 = in2[offset];
  for (int i = offset; i < offset + count; ++i) {
    const float x1 = R == Read::In2Only ? s1 : in1[i];
    const float x2 = R == Read::In1Only ? s2 : in2[i];
    out[i] = f(x1, x2);
  }
}

// The test comes after the narrowing, so a quotient that fits a double but not a float also
// becomes 0.
float Finite(double y) {
  const float f = static_cast<float>(y);
  return std::isfinite(f) ? f : 0.0f;
}

float QuantStep(float s) { return s > 1.0e-9f ? s : 1.0e-9f; }

}  // namespace

// --- base ---

void ug_math_base::ListThree(std::vector<InterfaceObject>& list, const char* in1, const char* def1, int flags1,
                             const char* help1, const char* in2, const char* def2, int flags2, const char* help2,
                             const char* out, const char* outDefault) {
  // The order fixes the plug indices the base relies on: 0 and 1 are the inputs, 2 is the output.
  list.push_back(InterfaceObject::Audio(&m_in1, DR_IN, in1, def1, flags1, help1));
  list.push_back(InterfaceObject::Audio(&m_in2, DR_IN, in2, def2, flags2, help2));
  list.push_back(InterfaceObject::Audio(&m_out, DR_OUT, out, outDefault, 0));
}

int ug_math_base::Open() {
  ug_base::Open();
  // Until the inputs' states arrive, compute both per sample.
  SET_PROCESS_FUNC(&ug_math_base::SubProcessRunRun);
  return 0;
}

void ug_math_base::OnPlugStateChange(uint32_t time, connector* /*c*/, state_type /*s*/) {
  if (plugs.size() < 3) return;
  const state_type s1 = plugs[0]->m_state, s2 = plugs[1]->m_state;
  state_type m = std::max(s1, s2);
  // A steady zero factor keeps the product at 0 while the other input moves, so a running partner
  // need not keep the module awake.
  if (m_zero_is_static &&
      ((s1 < ST_RUN && plugs[0]->GetCurrentValue() == 0.0f) || (s2 < ST_RUN && plugs[1]->GetCurrentValue() == 0.0f)))
    m = ST_STATIC;
  if (m == ST_RUN) {
    if (s1 < ST_RUN)
      SET_PROCESS_FUNC(&ug_math_base::SubProcessStaticRun);
    else if (s2 < ST_RUN)
      SET_PROCESS_FUNC(&ug_math_base::SubProcessRunStatic);
    else
      SET_PROCESS_FUNC(&ug_math_base::SubProcessRunRun);
  } else {
    ResetHoldCount();
    SET_PROCESS_FUNC(&ug_math_base::ProcessFirstStaticSample);
  }
  plugs[2]->TransmitState(time, m);
}

bool ug_math_base::HasPolyphonicInput() {
  return plugs.size() >= 2 && (plugs[0]->flags & PF_POLYPHONIC) && (plugs[1]->flags & PF_POLYPHONIC);
}

void ug_math_base::ProcessFirstStaticSample(int offset, int count) {
  if (!m_out) return;
  // With a count of 1 the kernel reads both operands at this sample, so it serves equally when
  // input 1, input 2 or both are static.
  SubProcessRunStatic(offset, 1);
  m_held = m_out[offset];
  SET_PROCESS_FUNC(&ug_math_base::ProcessHoldValue);
  // The first sample is not charged to the hold: a piece of 64 takes 63 off it.
  if (count >= 2) ProcessHoldValue(offset + 1, count - 1);
}

void ug_math_base::ProcessHoldValue(int offset, int count) {
  if (m_out) std::fill(m_out + offset, m_out + offset + count, m_held);
  m_hold_count -= count;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

// --- "Divide" ---

void ug_math_div::ListPlugs(std::vector<InterfaceObject>& list) {
  ListThree(list, "Input 1", "8", IO_NO_POLYPHONY, "Input 1 is Divided by Input 2", "Input 2", "8", IO_PLAIN, "",
            "Output", "0");
}
void ug_math_div::SubProcessRunRun(int offset, int count) {
  Kernel<Read::Both>(m_in1, m_in2, m_out, offset, count,
                     [](float a, float b) { return Finite(double(a) / b * double(0.1f)); });
}
void ug_math_div::SubProcessRunStatic(int offset, int count) {
  if (!m_in2) return;
  // With 0.2 (2 V) on input 2, k is 0.5 and 0.8 (8 V) gives 0.4, the 4 V of 8 / 2. A zero divisor
  // makes k infinite, and Finite then turns each product into 0.
  const float k = static_cast<float>(double(0.1f) / m_in2[offset]);
  Kernel<Read::Both>(m_in1, m_in2, m_out, offset, count, [k](float a, float) { return Finite(double(k) * a); });
}
void ug_math_div::SubProcessStaticRun(int offset, int count) {
  if (!m_in1) return;
  const float k = static_cast<float>(double(m_in1[offset]) * double(0.1f));
  Kernel<Read::Both>(m_in1, m_in2, m_out, offset, count, [k](float, float b) { return Finite(double(k) / b); });
}

// --- "Multiply" ---

void ug_math_mult::ListPlugs(std::vector<InterfaceObject>& list) {
  ListThree(list, "Input 1", "8", IO_NO_POLYPHONY, "The 2 inputs are Multiplied", "Input 2", "8", IO_PLAIN, "",
            "Output", "0");
}
namespace {
// 2 V times 3 V is 0.2 * 0.3 * 10 = 0.6, or 6 V.
float Mult(float a, float b) { return static_cast<float>(double(b) * a * double(10.0f)); }
float Ring(float a, float b) { return static_cast<float>(double(b) * a); }
float Sub(float a, float b) { return static_cast<float>(double(a) - b); }
float Quantise(float x, float step) {
  const double s = QuantStep(step);
  return static_cast<float>(s * std::floor((s * 0.5 + x) / s));
}
}  // namespace
void ug_math_mult::SubProcessRunRun(int offset, int count) {
  Kernel<Read::Both>(m_in1, m_in2, m_out, offset, count, Mult);
}
void ug_math_mult::SubProcessRunStatic(int offset, int count) {
  Kernel<Read::In1Only>(m_in1, m_in2, m_out, offset, count, Mult);
}
void ug_math_mult::SubProcessStaticRun(int offset, int count) {
  Kernel<Read::In2Only>(m_in1, m_in2, m_out, offset, count, Mult);
}

// --- "Subtract" ---

void ug_math_sub::ListPlugs(std::vector<InterfaceObject>& list) {
  ListThree(list, "Input 1", "8", IO_PLAIN, "Input 2 is Subtracted from Input 1", "Input 2", "8", IO_PLAIN, "",
            "Output", "0");
}
void ug_math_sub::SubProcessRunRun(int offset, int count) {
  Kernel<Read::Both>(m_in1, m_in2, m_out, offset, count, Sub);
}
void ug_math_sub::SubProcessRunStatic(int offset, int count) {
  Kernel<Read::In1Only>(m_in1, m_in2, m_out, offset, count, Sub);
}
void ug_math_sub::SubProcessStaticRun(int offset, int count) {
  Kernel<Read::In2Only>(m_in1, m_in2, m_out, offset, count, Sub);
}

// --- "Ring Modulator", "Level Adj" ---

void ug_multiplier::ListPlugs(std::vector<InterfaceObject>& list) {
  ListThree(list, "Input 1", "8", IO_NO_POLYPHONY,
            "The 2 inputs are Multiplied. Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / 10 ", "Input 2",
            "8", IO_NO_POLYPHONY, "", "Output", "0");
}
void ug_multiplier::SubProcessRunRun(int offset, int count) {
  Kernel<Read::Both>(m_in1, m_in2, m_out, offset, count, Ring);
}
void ug_multiplier::SubProcessRunStatic(int offset, int count) {
  Kernel<Read::In1Only>(m_in1, m_in2, m_out, offset, count, Ring);
}
void ug_multiplier::SubProcessStaticRun(int offset, int count) {
  Kernel<Read::In2Only>(m_in1, m_in2, m_out, offset, count, Ring);
}

// --- "Quantiser" ---

void ug_quantiser::ListPlugs(std::vector<InterfaceObject>& list) {
  ListThree(list, "Signal In", "0", IO_PLAIN, "", "Step Size", "1", IO_PLAIN, "Quantisation step size in Volts",
            "Signal Out", "");
}
void ug_quantiser::SubProcessRunRun(int offset, int count) {
  Kernel<Read::Both>(m_in1, m_in2, m_out, offset, count, Quantise);
}
void ug_quantiser::SubProcessRunStatic(int offset, int count) {
  if (!m_in2) return;
  // The step is limited before its reciprocal is taken, so r stays finite. 0.4 at a step of 0.25
  // becomes floor(4 * 0.525) = 2 steps, the same 0.5 that Quantise gives.
  const float s = QuantStep(m_in2[offset]);
  const float r = static_cast<float>(1.0 / s);
  const float h = static_cast<float>(double(s) * 0.5);
  Kernel<Read::Both>(m_in1, m_in2, m_out, offset, count, [s, r, h](float x, float) {
    return static_cast<float>(double(s) * std::floor(double(r) * (double(h) + x)));
  });
}
void ug_quantiser::SubProcessStaticRun(int offset, int count) {
  Kernel<Read::In2Only>(m_in1, m_in2, m_out, offset, count, Quantise);
}
