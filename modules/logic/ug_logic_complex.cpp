/*
 * Runs clocked logic, counters and a shift register, that changes state when an input rises.
 * AllocateAudioBuffers gathers the plugs and creates the outputs, and Open then attaches the
 * buffers. While an input runs, ProcessInputs looks for threshold crossings, writes the outputs up
 * to each one, and calls the subclass's Evaluate with m_clock moved to that sample. With static
 * inputs Evaluate runs once per state change, and the module sleeps when its outputs have settled.
 */
#include "modules/logic/ug_logic_complex.h"

#include <string>

#include "engine/midi/MidiEvent.h"
#include "modules/logic/LogicLevels.h"

namespace {
// "B0", "B1", ... as audio outputs.
void ListBits(std::vector<InterfaceObject>& list, int n) {
  // Ten names cover the largest request, from the decade counter and the shift register.
  static const char* const kNames[] = {"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9"};
  for (int i = 0; i < n; ++i) list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, kNames[i], "", 0));
}
void ListClockReset(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Clock", "", IO_PLAIN));
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Reset", "", IO_PLAIN));
}
// Sets every output whose bit differs between the old and new value.
void SetChangedBits(ug_logic_complex& m, uint32_t before, uint32_t after, int bits) {
  // Going from 3 to 4 gives 3 ^ 4 = 7, so B0 and B1 go low, B2 goes high and the higher outputs
  // are not touched.
  for (int b = 0; b < bits; ++b)
    if (((before ^ after) >> b) & 1u) m.SetOutput(b, ((after >> b) & 1u) != 0);
}
}  // namespace

ug_logic_complex::ug_logic_complex() { SET_PROCESS_FUNC(&ug_logic_complex::ProcessOutputs); }

void ug_logic_complex::AllocateAudioBuffers() {
  ug_base::AllocateAudioBuffers();
  m_levels.assign(static_cast<size_t>(m_audio_in_count), 0);
  m_inputs.assign(static_cast<size_t>(m_audio_in_count), nullptr);
  // These two lists grow by appending, so they are emptied first in case the buffers are allocated
  // again.
  m_input_plugs.clear();
  m_outputs.clear();
  for (UPlug* p : plugs) {
    if (p->DataType != DT_AUDIO) continue;
    if (p->IsInput()) {
      m_input_plugs.push_back(p);
    } else {
      // Built as 4-sample linear ramps, then switched to steps.
      m_outputs.emplace_back(smart_output::CURVE_LINEAR, 4);
      m_outputs.back().SetCurve(smart_output::CURVE_STEP);
    }
  }
}

int ug_logic_complex::Open() {
  ug_base::Open();
  for (size_t k = 0; k < m_input_plugs.size() && k < m_inputs.size(); ++k)
    m_inputs[k] = tw::InputSamples(this, m_input_plugs[k]);
  // The outputs were created in plug order, so walking the plugs in the same order pairs each with
  // its own.
  size_t k = 0;
  for (UPlug* p : plugs)
    if (p->DataType == DT_AUDIO && !p->IsInput() && k < m_outputs.size()) m_outputs[k++].SetPlug(p);
  return 0;
}

void ug_logic_complex::Resume() {
  ug_base::Resume();
  for (smart_output& o : m_outputs) o.OnResume();
}

UPlug* ug_logic_complex::Input(int k) const {
  return k >= 0 && k < static_cast<int>(m_input_plugs.size()) ? m_input_plugs[static_cast<size_t>(k)] : nullptr;
}

// True only on a low-to-high crossing. A fall returns false but still updates level; without that
// the next rise would go unseen.
bool ug_logic_complex::Rises(int k, bool& level) const {
  const UPlug* p = Input(k);
  if (!p) return false;
  return GateHysteresis(p->GetCurrentValue(), level) && level;
}

void ug_logic_complex::SetOutput(int k, bool high) {
  if (k < 0 || k >= OutputCount()) return;
  m_outputs[static_cast<size_t>(k)].SetValue(m_clock, high ? tw::kLogicHigh : tw::kLogicLow);
}

void ug_logic_complex::OnPlugStateChange(uint32_t /*time*/, connector* /*c*/, state_type /*s*/) {
  Wake();
  m_running = false;
  // One running input is enough, so the search stops at the first one found.
  for (auto it = m_input_plugs.rbegin(); it != m_input_plugs.rend() && !m_running; ++it)
    m_running = (*it)->m_state == ST_RUN;
  if (m_running) {
    SET_PROCESS_FUNC(&ug_logic_complex::ProcessInputs);
  } else {
    SET_PROCESS_FUNC(&ug_logic_complex::ProcessOutputs);
    // No scan runs for static inputs, so the new value has to be evaluated here.
    Evaluate();
  }
}

void ug_logic_complex::ProcessInputs(int offset, int count) {
  const uint32_t start = m_clock;
  const size_t n = m_inputs.size();
  int done = offset;
  for (int i = offset; i < offset + count; ++i) {
    bool changed = false;
    for (size_t k = 0; k < n; ++k) {
      // These levels only tell that some input crossed a threshold; the subclasses keep their own
      // for Rises.
      bool level = m_levels[k] != 0;
      if (m_inputs[k] && GateHysteresis(m_inputs[k][i], level)) {
        m_levels[k] = level ? 1 : 0;
        changed = true;
      }
    }
    if (!changed) continue;
    if (i > done) {
      // The samples before the crossing must still show the old outputs. With offset 0, count 96
      // and a crossing at 40, samples 0 to 39 are written first, Evaluate runs at start + 40, and
      // samples 40 to 95 follow later.
      m_clock = start + static_cast<uint32_t>(done - offset);
      ProcessOutputs(done, i - done);
    }
    m_clock = start + static_cast<uint32_t>(i - offset);
    Evaluate();
    // Sample i itself is not written yet, because it must already carry the new output.
    done = i;
  }
  m_clock = start + static_cast<uint32_t>(done - offset);
  ProcessOutputs(done, offset + count - done);
  // The clock was moved only for dating events inside this piece, so the caller gets it back
  // unchanged.
  m_clock = start;
}

void ug_logic_complex::ProcessOutputs(int offset, int count) {
  bool canSleep = true;
  for (smart_output& o : m_outputs) o.Process(offset, count, canSleep);
  // While an input runs the module must stay awake to scan it, even with settled outputs.
  if (canSleep && !m_running) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

// --- "Binary Counter" ---

void ug_logic_Bin_Count::ListPlugs(std::vector<InterfaceObject>& list) {
  ListClockReset(list);
  ListBits(list, 8);
}

void ug_logic_Bin_Count::Evaluate() {
  const uint8_t before = m_count;
  // Reset is handled before the clock, so when both rise together the count ends at 0.
  if (Rises(1, m_reset_level)) m_count = 0;
  // Rises comes first in the condition so that the clock level is tracked even when the edge is
  // not counted, as during reset or at clock 0. The 8-bit count wraps from 255 to 0.
  if (Rises(0, m_clock_level) && !m_reset_level && m_clock > 0) m_count = static_cast<uint8_t>(m_count + 1u);
  if (m_count != before) SetChangedBits(*this, before, m_count, 8);
}

// --- "Step Counter", "Step Counter2", "Decade Counter" ---

void ug_logic_counter::ListPlugs(std::vector<InterfaceObject>& list) {
  ListClockReset(list);
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Out", "", IO_SPARE));
}

void ug_logic_decade::ListPlugs(std::vector<InterfaceObject>& list) {
  ListClockReset(list);
  ListBits(list, 10);
}

int ug_logic_counter::Open() {
  ug_logic_complex::Open();
  // The number of wired-up outputs sets the cycle length, and the base Open must already have
  // attached them before step 0 is switched on.
  m_steps = OutputCount();
  m_step = 0;
  if (m_steps > 0) SetOutput(0, true);
  return 0;
}

void ug_logic_counter::Evaluate() {
  // Without an output there is no step to show.
  if (m_steps <= 0) return;
  const int before = m_step;
  if (Rises(1, m_reset_level)) m_step = 0;
  // CountsFirstSample decides whether an edge at clock 0 counts; a high reset blocks the edge in
  // either case.
  if (Rises(0, m_clock_level) && !m_reset_level && (CountsFirstSample() || m_clock > 0)) {
    // With four outputs the steps run 0, 1, 2, 3 and back to 0.
    if (++m_step >= m_steps) m_step = 0;
  }
  if (m_step != before) {
    // One output is high at a time, so the old step is switched off as the new one goes on.
    SetOutput(before, false);
    SetOutput(m_step, true);
  }
}

// --- "Shift Register" ---

void ug_logic_shift::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Clock", "", IO_PLAIN));
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Input", "", IO_PLAIN));
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Reset", "", IO_PLAIN));
  ListBits(list, 10);
}

void ug_logic_shift::Evaluate() {
  const uint32_t before = m_register;
  if (Rises(2, m_reset_level)) m_register = 0;
  // Called only to bring m_data_level up to date before the clock edge below samples it.
  Rises(1, m_data_level);
  // The newest bit enters at B0: a register of 101 with a high input becomes 1011.
  if (Rises(0, m_clock_level)) m_register = (m_register << 1) | (m_data_level ? 1u : 0u);
  m_register &= 0x3FFu;  // ten bits are shown; older ones fall off
  if (m_register != before) SetChangedBits(*this, before, m_register, 10);
}
