/*
 * Produces one high pulse of a length fixed at its start for each accepted rise of the input.
 * ProcessPulse cuts a piece at the pulse's end and at threshold crossings; ScanInput writes the
 * stretch between them and advances m_clock, so EndPulse and OnInputChange run with the clock on
 * the exact sample. The pulse end is handled before a crossing, so a rise on the end sample itself
 * starts a new pulse.
 */
#include "modules/logic/ug_monostable.h"

#include <cmath>

#include "engine/midi/MidiEvent.h"
#include "engine/master/SampleClock.h"
#include "modules/logic/LogicLevels.h"

void ug_monostable::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_in, DR_IN, "Signal in", "0", IO_PLAIN));
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Pulse Length", "0.1", IO_PLAIN, "10 Volt = 1 Second"));
  list.push_back(InterfaceObject::Audio(&m_out, DR_OUT, "Signal Out", "", 0));
}

void ug_monostable::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  Wake();
  // An event on Pulse Length just wakes the module; a running pulse keeps the end it was given.
  if (plugs.empty() || !c || c->destination != plugs[0]) return;
  m_input_state = s;
  if (s == ST_RUN)
    SET_PROCESS_FUNC(&ug_monostable::ProcessPulse);
  else
    OnInputChange();
}

void ug_monostable::OnInputChange() {
  if (plugs.size() < 3) return;
  // The hysteresis runs before the m_pulse test; otherwise the level would go stale during a pulse
  // and a later rise could be missed.
  const bool rose = GateHysteresis(plugs[0]->GetCurrentValue(), m_input_level) && m_input_level;
  if (!rose || m_pulse) return;
  const uint32_t t = m_clock;
  SET_PROCESS_FUNC(&ug_monostable::ProcessPulse);
  m_output_level = tw::kLogicHigh;
  ResetHoldCount();
  plugs[2]->TransmitState(t, ST_STATIC);
  // A level of 0.5 (5 V) at 48000 samples per second gives 24000 samples. Both limits come before
  // the cast to uint32_t, which a negative, NaN or huge value must not reach.
  double n = double(plugs[1]->GetCurrentValue()) * EngineSampleRate();
  if (!(n > 1.0)) n = 1.0;  // also a NaN length
  if (n > kMaxPulse) n = kMaxPulse;
  m_pulse = true;
  m_pulse_end = t + static_cast<uint32_t>(n);
  if (n > EngineBlockSize()) QueueCallback(m_pulse_end, UG_FUNC(&ug_monostable::EndPulseCallback));
}

void ug_monostable::EndPulse() {
  m_output_level = tw::kLogicLow;
  m_pulse = false;
  SET_PROCESS_FUNC(&ug_monostable::ProcessPulse);
  ResetHoldCount();
  if (plugs.size() >= 3) plugs[2]->TransmitState(m_clock, ST_STATIC);
}

void ug_monostable::EndPulseCallback() {
  // The pulse may have ended in the kernel already; a pulse started since
  // ends later.
  if (m_pulse && m_pulse_end == m_clock) EndPulse();
}

void ug_monostable::ProcessPulse(int offset, int count) {
  if (!m_in || !m_out) return;
  while (count > 0) {
    int piece = count;
    if (m_pulse) {
      const int32_t ahead = tw::ClockDiff(m_pulse_end, m_clock);
      if (ahead > 0 && ahead < piece) piece = ahead;
    }
    const int done = ScanInput(offset, piece);
    offset += done;
    count -= done;
    if (m_pulse && m_pulse_end == m_clock) EndPulse();
    if (done < piece && count > 0) {  // stopped at a crossing
      const bool before = m_input_level;
      OnInputChange();
      if (m_input_level == before) {
        // The plug read disagrees with the buffer: step over the sample.
        m_out[offset++] = m_output_level;
        --count;
        ++m_clock;
      }
    }
  }
}

int ug_monostable::ScanInput(int offset, int count) {
  int i = 0;
  if (m_input_level) {
    while (i < count && m_in[offset + i] >= tw::kLogicOff) m_out[offset + i++] = m_output_level;
  } else {
    while (i < count && m_in[offset + i] <= tw::kLogicOn) m_out[offset + i++] = m_output_level;
  }
  m_clock += static_cast<uint32_t>(i);
  // A running input does not use up the hold. EndPulse or a new pulse after this scan sets
  // ProcessPulse again, which overrides a sleep chosen here.
  if (m_input_state < ST_RUN) {
    m_hold_count -= i;
    if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  }
  return i;
}
