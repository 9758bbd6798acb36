/*
 * Latches one input sample per rising gate and repeats it on the output. Open caches the sample
 * pointers, the process methods run the latch over them, and OnPlugStateChange switches between
 * continuous running and a countdown to sleep.
 */
#include "modules/logic/ug_sample_hold.h"

#include "modules/logic/LogicLevels.h"

void ug_sample_hold::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Audio", "8", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Hold", "8", IO_PLAIN, "Freezes input signal on leading edge"));
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Output", "0", 0));
}

int ug_sample_hold::Open() {
  ug_base::Open();
  SET_PROCESS_FUNC(&ug_sample_hold::ProcessSamples);
  if (plugs.size() >= 3) {
    m_audio = tw::InputSamples(this, plugs[0]);
    m_hold = tw::InputSamples(this, plugs[1]);
    m_out = plugs[2]->GetSamplePtr();
  }
  return 0;
}

void ug_sample_hold::ProcessSamples(int offset, int count) {
  if (!m_audio || !m_hold || !m_out) return;
  for (int i = offset; i < offset + count; ++i) {
    // m_armed is also the gate level being waited for, so one test finds both edges: armed with
    // Hold at 0.5 captures and disarms, further high samples do nothing, and the first sample at 0
    // re-arms.
    const bool gate = m_hold[i] > 0.0f;
    if (gate == m_armed) {
      if (m_armed) m_held = m_audio[i];
      m_armed = !m_armed;
    }
    m_out[i] = m_held;
  }
}

void ug_sample_hold::ProcessThenSleep(int offset, int count) {
  ProcessSamples(offset, count);
  m_hold_count -= count;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

void ug_sample_hold::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  if (plugs.size() < 3) return;
  // Only Hold's state is passed on, since a change in Audio alone leaves the held value as it is.
  if (c && c->destination == plugs[1]) plugs[2]->TransmitState(time, s);
  if (plugs[0]->m_state == ST_RUN || plugs[1]->m_state == ST_RUN) {
    SET_PROCESS_FUNC(&ug_sample_hold::ProcessSamples);
  } else {
    ResetHoldCount();
    SET_PROCESS_FUNC(&ug_sample_hold::ProcessThenSleep);
  }
}
