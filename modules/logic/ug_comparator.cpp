/*
 * Compares two audio inputs and writes one of two levels for each sample. OnPlugStateChange
 * chooses among four process functions by which inputs are running, and each is one instance of
 * the Compare template. A running input is read at every sample, a static one once per call. When
 * both are static the module writes until its hold count is used up, then sleeps.
 */
#include "modules/logic/ug_comparator.h"

#include <algorithm>

namespace {
// Writes hi where a > b, reading a static operand once at offset.
template <bool ReadA, bool ReadB>
void Compare(const float* a, const float* b, float* out, int offset, int count, float hi, float lo) {
  if (!a || !b || !out) return;
  const float a0 = a[offset], b0 = b[offset];
  for (int i = offset; i < offset + count; ++i) out[i] = (ReadA ? a[i] : a0) > (ReadB ? b[i] : b0) ? hi : lo;
}
}  // namespace

void ug_comparator::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_a, DR_IN, "Input A", "8", IO_PLAIN,
                                        "The 2 inputs are compared.  The output goes either high or low depending"));
  list.push_back(InterfaceObject::Audio(&m_b, DR_IN, "Input B", "8", IO_PLAIN));
  list.push_back(InterfaceObject::Audio(&m_out, DR_OUT, "Output", "0", 0));
  list.push_back(InterfaceObject::Var(&m_hi, DR_PARAMETER, DT_DOUBLE, "Hi Out Val", "5"));
  list.push_back(InterfaceObject::Var(&m_lo, DR_PARAMETER, DT_DOUBLE, "Lo Out Val", "-5"));
}

void ug_comparator::OnPlugStateChange(uint32_t time, connector* /*c*/, state_type /*s*/) {
  // Plugs 0 and 1 are the inputs and plug 2 the output; all three are indexed below.
  if (plugs.size() < 3) return;
  const state_type sa = plugs[0]->m_state, sb = plugs[1]->m_state;
  // The higher state wins, so one running input is enough to make the output run.
  const state_type m = std::max(sa, sb);
  if (m == ST_RUN) {
    if (sa < ST_RUN)
      SET_PROCESS_FUNC(&ug_comparator::ProcessStaticRun);
    else if (sb < ST_RUN)
      SET_PROCESS_FUNC(&ug_comparator::ProcessRunStatic);
    else
      SET_PROCESS_FUNC(&ug_comparator::ProcessRunRun);
  } else {
    // Without a fresh count, one left at zero by an earlier hold would send the module to sleep
    // after its first piece, before the whole block held the new level.
    ResetHoldCount();
    SET_PROCESS_FUNC(&ug_comparator::ProcessStaticHold);
  }
  plugs[2]->TransmitState(time, m);
}

void ug_comparator::ProcessRunRun(int offset, int count) {
  // Signals are volts / 10, so 5 V becomes 0.5 and -5 V becomes -0.5. The conversion is made on
  // each call, so a changed level takes effect at the next one.
  Compare<true, true>(m_a, m_b, m_out, offset, count, float(m_hi * 0.1f), float(m_lo * 0.1f));
}
void ug_comparator::ProcessRunStatic(int offset, int count) {
  Compare<true, false>(m_a, m_b, m_out, offset, count, float(m_hi * 0.1f), float(m_lo * 0.1f));
}
void ug_comparator::ProcessStaticRun(int offset, int count) {
  Compare<false, true>(m_a, m_b, m_out, offset, count, float(m_hi * 0.1f), float(m_lo * 0.1f));
}
void ug_comparator::ProcessStaticHold(int offset, int count) {
  Compare<false, false>(m_a, m_b, m_out, offset, count, float(m_hi * 0.1f), float(m_lo * 0.1f));
  // With 96 samples to hold, pieces of 64 and 32 leave 32 and then 0, and the module sleeps.
  m_hold_count -= count;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}
