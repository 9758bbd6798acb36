/*
 * Routes audio between one fixed pin and one of several wired pins by swapping the process
 * function to suit the input's state. Select turns the choice into an index and a cached sample
 * pointer; then a plain copy, a copy that also clears outputs, or a copy that counts down to sleep
 * is installed. Open collects the wired pins before its first Select, because index and pointer
 * depend on that list.
 */
#include "modules/logic/ug_switch.h"

#include <algorithm>
#include <cstring>

#include "engine/master/TwAudioMaster.h"

namespace {

const char* const kChoiceHelp = "Chooses which output to route the input signal to.  Connect to a 'List Entry' module.";

// The audio plugs of one direction from plug index `first` on.
std::vector<UPlug*> AudioPlugsFrom(const std::vector<UPlug*>& plugs, size_t first, int32_t direction) {
  std::vector<UPlug*> found;
  for (size_t i = first; i < plugs.size(); ++i)
    if (plugs[i]->DataType == DT_AUDIO && plugs[i]->Direction == direction) found.push_back(plugs[i]);
  return found;
}

// count must be at least 1, as std::clamp needs an upper bound not below the lower one; both
// Select methods return on an empty list first. With 3 pins, choice 7 gives 2 and -1 gives 0.
int ClampChoice(int choice, size_t count) { return std::clamp(choice, 0, static_cast<int>(count) - 1); }

}  // namespace

// --- ug_switch -----------------------------------------------------------------

void ug_switch::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&choice, DR_IN, DT_LIST, "Choice", "0", "{AUTO}", 0, kChoiceHelp));
  list.push_back(InterfaceObject::Audio(&input, DR_IN, "Input", "0", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Spare Output", "", 0x4C));
}

int ug_switch::Open() {
  ug_base::Open();
  outputs = AudioPlugsFrom(plugs, 2, DR_OUT);
  clear_counters.assign(outputs.size(), EngineBlockSize());
  Select();
  // Until the input reports a state it counts as static.
  SET_PROCESS_FUNC(outputs.empty() ? &ug_base::ProcessSleep : &ug_switch::StaticCopy);
  return 0;
}

// Restarts unfinished clears at a full block; counters at 0 (done) or -1 (selected, input running)
// stay as they are.
void ug_switch::Resume() {
  ug_base::Resume();
  for (int32_t& c : clear_counters)
    if (c > 0) c = EngineBlockSize();
}

// Leaves the old output with a block of silence due, then connects the new one. The hold count
// restarts so that StaticCopy stays awake long enough to write both that silence and the new
// output's samples.
void ug_switch::Select() {
  if (outputs.empty()) return;
  if (selected_index >= 0) {
    clear_counters[static_cast<size_t>(selected_index)] = EngineBlockSize();
    outputs[static_cast<size_t>(selected_index)]->TransmitState(m_clock, ST_STATIC);
  }
  selected_index = ClampChoice(choice, outputs.size());
  UPlug* out = outputs[static_cast<size_t>(selected_index)];
  selected_samples = out->GetSamplePtr();
  out->TransmitState(m_clock, input_state == ST_STOP ? ST_STATIC : input_state);
  ResetHoldCount();
}

void ug_switch::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  if (c->destination == plugs[0]) {
    Select();
  } else if (c->destination == plugs[1]) {
    input_state = s;
    if (selected_index >= 0) outputs[static_cast<size_t>(selected_index)]->TransmitState(time, s);
  }
  // Select leaves selected_index at -1 when there are no outputs, so this return must come before
  // the index is used below.
  if (outputs.empty()) {
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
    return;
  }
  int32_t& selectedCounter = clear_counters[static_cast<size_t>(selected_index)];
  if (input_state == ST_RUN) {
    const bool armed = std::any_of(clear_counters.begin(), clear_counters.end(), [](int32_t n) { return n > 0; });
    SET_PROCESS_FUNC(armed ? &ug_switch::CopyAndClear : &ug_switch::Copy);
    // A running input rewrites this output in each call, so no silence is due on it and
    // CopyAndClear skips it.
    selectedCounter = -1;
  } else {
    selectedCounter = EngineBlockSize();
    SET_PROCESS_FUNC(&ug_switch::StaticCopy);
    ResetHoldCount();
  }
}

void ug_switch::Copy(int pos, int count) {
  std::memcpy(selected_samples + pos, input + pos, sizeof(float) * static_cast<size_t>(count));
}

// Works off each output's due silence, count samples per call: 96 due falls to 32 after a call of
// 64. The copy comes last because the selected output may have been zeroed in the same pass.
void ug_switch::CopyAndClear(int pos, int count) {
  bool armed = false;
  for (size_t i = outputs.size(); i-- > 0;) {
    if (clear_counters[i] <= 0) continue;
    std::fill_n(outputs[i]->GetSamplePtr() + pos, count, 0.0f);
    clear_counters[i] -= count;
    if (clear_counters[i] > 0) armed = true;
  }
  // StaticCopy also calls this method and must stay the process function to count down to sleep,
  // so Copy takes over only from CopyAndClear itself.
  if (!armed && GetProcessFunction() == static_cast<process_func_ptr>(&ug_switch::CopyAndClear))
    SET_PROCESS_FUNC(&ug_switch::Copy);
  Copy(pos, count);
}

void ug_switch::StaticCopy(int pos, int count) {
  CopyAndClear(pos, count);
  m_hold_count -= count;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

// --- ug_switch2 ----------------------------------------------------------------

void ug_switch2::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&choice, DR_IN, DT_LIST, "Choice", "0", "{AUTO}", 0, kChoiceHelp));
  list.push_back(InterfaceObject::Audio(&output, DR_OUT, "Output", "", 0));
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Spare Input", "", 0x24C));
}

int ug_switch2::Open() {
  ug_base::Open();
  inputs = AudioPlugsFrom(plugs, 2, DR_IN);
  input_states.assign(inputs.size(), ST_STOP);
  Select();
  ChooseProcess();
  return 0;
}

void ug_switch2::Select() {
  if (inputs.empty()) return;
  selected_index = static_cast<int16_t>(ClampChoice(choice, inputs.size()));
  const float* s = inputs[static_cast<size_t>(selected_index)]->GetSamplePtr();
  // An input without a buffer reads the master's silent block instead, so its selection still
  // writes silence to the output.
  if (!s && m_audio_master) s = m_audio_master->GetSilentBlock()->GetBlock();
  selected_samples = s;
  const state_type st = input_states[static_cast<size_t>(selected_index)];
  plugs[1]->TransmitState(m_clock, st < ST_STATIC ? ST_STATIC : st);
}

void ug_switch2::ChooseProcess() {
  if (inputs.empty() || !selected_samples) {
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  } else if (input_states[static_cast<size_t>(selected_index)] == ST_RUN) {
    SET_PROCESS_FUNC(&ug_switch2::Copy);
  } else {
    SET_PROCESS_FUNC(&ug_switch2::CopyThenSleep);
    ResetHoldCount();
  }
}

void ug_switch2::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  if (c->destination == plugs[0]) {
    Select();
    ChooseProcess();
    return;
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (c->destination != inputs[i]) continue;
    // Kept for unselected inputs too, because Select announces the stored state when one of them
    // is chosen later.
    input_states[i] = s;
    if (static_cast<int>(i) == selected_index) {
      plugs[1]->TransmitState(time, s);
      ChooseProcess();
    }
    return;
  }
}

void ug_switch2::Copy(int pos, int count) {
  std::memcpy(output + pos, selected_samples + pos, sizeof(float) * static_cast<size_t>(count));
}

void ug_switch2::CopyThenSleep(int pos, int count) {
  Copy(pos, count);
  m_hold_count -= count;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}
