/*
 * Moves an output value by writing samples straight into the plug's buffer. SetValueRamped turns
 * the distance to the target into a first sample and its forward differences, and Process adds
 * these up across as many calls as the ramp takes. SetPlug must come first: without a buffer
 * Process does nothing.
 */
#include "engine/modules/smart_output.h"

#include "engine/master/TwAudioMaster.h"
#include "engine/graph/UPlug.h"
#include "engine/graph/ug_base.h"

void smart_output::SetPlug(UPlug* plug) {
  m_plug = plug;
  m_samples = plug ? plug->GetSamplePtr() : nullptr;
  m_hold = BlockSize();
}

void smart_output::OnResume() {
  if (m_hold > 0) m_hold = BlockSize();
}

void smart_output::SetValueRamped(uint32_t time, float v, int n) {
  // A call for the same target during a ramp still restarts it, from m_current.
  if (v == m_target && m_settled) return;
  m_settled = false;
  int curve = m_curve;
  if (n < 1 || curve == CURVE_STEP) {
    n = 1;
    curve = CURVE_STEP;
  }
  const double d = static_cast<double>(v) - m_current;
  // Forward differences of d * (3t^2 - 2t^3) with t = i / n, flat at both ends. With d = 1 and n =
  // 4 the samples are 10/64, 32/64, 54/64, then the target.
  if (curve == CURVE_CUBIC && n > 1) {
    const double n3 = static_cast<double>(n) * n * n;
    const double d3 = -12.0 * d / n3;
    const double d2 = 6.0 * d * (n - 2) / n3 + d3;
    const double d1 = d * (3.0 * n - 2) / n3 + 6.0 * d * (n - 2) / n3;
    m_next = static_cast<float>(m_current + d * (3.0 * n - 2) / n3);
    m_d1 = static_cast<float>(d1);
    m_d2 = static_cast<float>(d2);
    m_d3 = static_cast<float>(d3);
  } else {
    m_d1 = static_cast<float>(d / n);
    m_next = static_cast<float>(m_current + d / n);
    m_d2 = m_d3 = 0.0f;
  }
  m_left = n - 1;
  m_target = v;
  if (n > 1 && m_plug) m_plug->TransmitState(time, ST_RUN);
}

void smart_output::Process(int position, int count, bool& canSleep) {
  if (!m_samples) return;
  float* out = m_samples + position;
  if (!m_settled) {
    const uint32_t start = m_plug && m_plug->UG ? m_plug->UG->m_clock : 0;
    for (int i = 0; i < count; ++i) {
      // The last sample is the target itself, not the running sum, so rounding in the additions
      // leaves no offset.
      if (m_left <= 0) {
        out[i] = m_target;
        m_current = m_target;
        if (m_plug) m_plug->TransmitState(start + static_cast<uint32_t>(i), ST_STATIC);
        for (int j = i + 1; j < count; ++j) out[j] = m_target;
        m_settled = true;
        m_hold = BlockSize();
        canSleep = false;
        return;
      }
      out[i] = m_next;
      m_next += m_d1;
      m_d1 += m_d2;
      m_d2 += m_d3;
      --m_left;
    }
    m_current = m_next;
    canSleep = false;
    return;
  }
  if (m_hold > 0) {
    const int n = m_hold < count ? m_hold : count;
    for (int i = 0; i < n; ++i) out[i] = m_current;
    m_hold -= count;
    canSleep = false;
  }
}

int smart_output::BlockSize() const {
  return m_plug && m_plug->UG ? m_plug->UG->EngineBlockSize() : TwAudioMaster::GetBlockSize();
}
