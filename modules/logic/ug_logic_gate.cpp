/*
 * Turns the levels of several audio inputs into one logic output, and inverts a single input for
 * the NOT gate. Events record each input's state and pick the process function; the per-sample
 * scan stores every level as 0 or 1, and the subclass's Compute decides from those stored levels.
 * UpdateOutput is where a result becomes an output level and an announcement. AllocateAudioBuffers
 * has to run before Open, since InputCount is the size of the level vector it fills.
 */
#include "modules/logic/ug_logic_gate.h"

#include <algorithm>

#include "engine/midi/MidiEvent.h"
#include "modules/logic/LogicLevels.h"

using tw::kLogicHigh;
using tw::kLogicLow;
using tw::kLogicOff;
using tw::kLogicOn;

// --- gates ---

ug_logic_gate::ug_logic_gate() { SET_PROCESS_FUNC(&ug_logic_gate::ProcessInputs); }

void ug_logic_gate::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_out, DR_OUT, "Output", "", 0));
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Input", "", IO_PLAIN | IO_SPARE | IO_NO_DSP_PLUG));
}

void ug_logic_gate::AllocateAudioBuffers() {
  ug_base::AllocateAudioBuffers();
  const size_t n = static_cast<size_t>(m_audio_in_count);
  m_levels.assign(n, 0);
  m_states.assign(n, ST_STOP);
  m_inputs.assign(n, nullptr);
}

int ug_logic_gate::Open() {
  ug_base::Open();
  if (!plugs.empty()) m_out = plugs[0]->GetSamplePtr();
  int k = 0;
  for (UPlug* p : plugs)
    if (p->DataType == DT_AUDIO && p->IsInput() && k < InputCount())
      m_inputs[static_cast<size_t>(k++)] = tw::InputSamples(this, p);
  // NAND and NOR are true with every input low: they send 0.5 at once.
  QueueCallback(m_clock, UG_FUNC(&ug_logic_gate::UpdateOutputNow));
  return 0;
}

int ug_logic_gate::HighCount() const { return static_cast<int>(std::count(m_levels.begin(), m_levels.end(), 1)); }

void ug_logic_gate::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  // Plug 0 is the output, so plug 1 is input 0; the output itself or an index past the vectors is
  // ignored.
  const int i = c->destination->GetIndex() - 1;
  if (i < 0 || i >= InputCount()) return;
  // A static announcement is a single event, so earlier ones drop to ST_STOP and running inputs
  // keep their state beside the new one.
  for (auto& st : m_states)
    if (st == ST_STATIC) st = ST_STOP;
  m_states[static_cast<size_t>(i)] = s;
  m_highest_state = *std::max_element(m_states.begin(), m_states.end());
  SET_PROCESS_FUNC(&ug_logic_gate::ProcessInputs);
}

void ug_logic_gate::ProcessInputs(int offset, int count) {
  if (!m_out) return;
  const int n = InputCount();
  int lastChange = -1;
  const uint32_t start = m_clock;
  for (int s = 0; s < count; ++s) {
    bool changed = false;
    for (int k = 0; k < n; ++k) {
      bool level = m_levels[static_cast<size_t>(k)] != 0;
      if (GateHysteresis(m_inputs[static_cast<size_t>(k)][offset + s], level)) {
        m_levels[static_cast<size_t>(k)] = level ? 1 : 0;
        changed = true;
      }
    }
    // One evaluation per sample, after all inputs are read: an XOR whose two inputs rise at the
    // same sample goes from a high count of 0 to 2 and its output does not flicker.
    if (changed) {
      UpdateOutput(start + static_cast<uint32_t>(s));
      lastChange = s;
    }
    m_out[offset + s] = m_output_level;
  }
  if (m_highest_state < ST_RUN) {
    // An output change has just refilled the hold count, so the samples from that change on are
    // charged to it: a change at sample 10 of 64 takes off 54.
    m_hold_count -= lastChange < 0 ? count : count - lastChange;
    if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  }
}

void ug_logic_gate::UpdateOutput(uint32_t time) {
  const float level = Compute() ? kLogicHigh : kLogicLow;
  if (level == m_output_level) return;
  m_output_level = level;
  if (!plugs.empty()) plugs[0]->TransmitState(time, ST_STATIC);
  ResetHoldCount();
  SET_PROCESS_FUNC(&ug_logic_gate::ProcessInputs);
}

// --- NOT gate ---

int ug_logic_not::Open() {
  ug_generic_1_1::Open();
  // An unwired input never announces a state: evaluate it once (it reads
  // silence, so the output is high) and sleep after one block.
  if (!plugs.empty() && !plugs[0]->IsConnected()) {
    ResetHoldCount();
    SET_PROCESS_FUNC(&ug_generic_1_1::ProcessStaticThenSleep);
    if (plugs.size() > 1) plugs[1]->TransmitState(m_clock, ST_STATIC);
  }
  return 0;
}

void ug_logic_not::OnPlugStateChange(uint32_t /*time*/, connector* /*c*/, state_type s) {
  Wake();
  m_input_state = s;
  ResetHoldCount();
  if (s == ST_RUN) {
    SET_PROCESS_FUNC(&ug_generic_1_1::CallSubProcess);
  } else {
    // A static input cannot cross a threshold until its next event, so
    // the kernel runs one engine block and the module sleeps.
    UpdateOutput();
    SET_PROCESS_FUNC(&ug_generic_1_1::ProcessStaticThenSleep);
  }
}

void ug_logic_not::UpdateOutput() {
  if (plugs.empty()) return;
  if (!GateHysteresis(plugs[0]->GetCurrentValue(), m_input_level)) return;
  m_output_level = m_input_level ? kLogicLow : kLogicHigh;
  ResetHoldCount();
  if (plugs.size() > 1) plugs[1]->TransmitState(m_clock, ST_STATIC);
}

void ug_logic_not::SubProcess(int offset, int count) {
  if (!m_in || !m_out) return;
  const uint32_t start = m_clock;
  for (int i = offset; i < offset + count; ++i) {
    const float x = m_in[i];
    const bool crosses = m_input_level ? x < kLogicOff : x > kLogicOn;
    if (crosses) {
      // UpdateOutput reads the input and announces at m_clock, so the clock moves to the crossing
      // sample for the call and returns to the piece's start after the loop.
      m_clock = start + static_cast<uint32_t>(i - offset);
      UpdateOutput();
    }
    m_out[i] = m_output_level;
  }
  m_clock = start;
}
