// The switch modules: "Switch (1->Many)" (ug_switch) routes its audio
// input to one of its outputs, "Switch (Many->1)" (ug_switch2) routes one
// of its audio inputs to its output. "Choice" (normally fed by a list
// entry) picks the output or input, clamped to the ones that exist; the
// outputs or inputs are the spare pins the document wired, so the DSP
// module takes them from its plug list at Open.
//
// ug_switch writes one engine block of silence into an output it leaves
// (and into every output after Open), announces ST_STATIC on it and lets
// it rest. Both copy a running input every block and sleep one engine block
// after a static input's last change.
//
// Real-time: Open runs on the build thread (it sizes the per-output
// counters); everything else on the audio thread without heap calls.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graph/ug_base.h"

class ug_switch : public ug_base {
public:
  ug_base* Create() override { return new ug_switch; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Resume() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  int SelectedIndex() const { return selected_index; }

private:
  void Select();
  void Copy(int pos, int count);
  void CopyAndClear(int pos, int count);
  void StaticCopy(int pos, int count);

  std::vector<int32_t> clear_counters;  // per output: samples of silence still due
  std::vector<UPlug*> outputs;
  float* input = nullptr;
  float* selected_samples = nullptr;
  state_type input_state = ST_STOP;
  int16_t choice = 0;
  int32_t selected_index = -1;
};

class ug_switch2 : public ug_base {
public:
  ug_base* Create() override { return new ug_switch2; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  int SelectedIndex() const { return selected_index; }

private:
  void Select();
  void ChooseProcess();
  void Copy(int pos, int count);
  void CopyThenSleep(int pos, int count);

  std::vector<UPlug*> inputs;
  std::vector<state_type> input_states;
  const float* selected_samples = nullptr;
  float* output = nullptr;
  int16_t selected_index = 0;
  int16_t choice = 0;
};
