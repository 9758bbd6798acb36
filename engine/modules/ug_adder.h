// Summing modules: ug_adder ("Float Adder", inserted by the engine where a
// second audio source reaches a single input or polyphonic outputs meet a
// monophonic input), ug_voice_combiner ("Voice Combiner", the same placed
// by the user) and ug_voice_monitor ("VoiceMonitor", one per voice, which
// reports a released voice that has gone silent to its note source).
//
// An adder keeps the inputs that run in a list of sample pointers and sums
// the others into one constant; with no running input it writes the
// constant for one engine block and sleeps. Audio thread.
#pragma once

#include <vector>

#include "engine/voices/Voice.h"
#include "engine/graph/ug_base.h"

class USampBlock;

class InputArray_Float : public BaseInputArray {
public:
  void* GetSource(int input) override { return m_inputs[input].block; }
  void RemoveInput(connector* c) override;
  void AddInput(UPlug* source) override;
  USampBlock* Block(int i) const { return m_inputs[i].block; }
  float& Value(int i) { return m_inputs[i].value; }

private:
  struct Input {
    USampBlock* block;
    float value;
  };
  std::vector<Input> m_inputs;
};

class ug_adder : public ug_base {
public:
  ug_adder();
  ~ug_adder() override;
  ug_base* Create() override { return new ug_adder; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void AllocateAudioBuffers() override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  void ProcessConstant(int start_pos, int sampleframes);
  void ProcessSum(int start_pos, int sampleframes);
  void ProcessSumConstant(int start_pos, int sampleframes);
  void ChooseProcessFunction(uint32_t time);

  float m_constant = 0.0f;
  std::vector<const float*> m_running;
  int m_last_running = -1;
  float* m_out = nullptr;
  InputArray_Float m_inputs;
  USampBlock* m_block = nullptr;
  bool m_sse = false;
};

class ug_voice_combiner : public ug_adder {
public:
  ug_voice_combiner() { m_flags |= UGF_NO_POLYPHONY; }
  ug_base* Create() override { return new ug_voice_combiner; }
};

class ug_voice_monitor : public ug_adder, public VoiceWatcher {
public:
  ug_voice_monitor();
  void WatchVoice(Voice* v) override { m_voice = v; }
  ug_base* Create() override { return new ug_voice_monitor; }
  int Open() override;
  void Process(int sampleframes) override;
  void HandleEvent(ug_event* e) override;
  ug_base* Clone(CUGLookupList& lookup) override;
  void OnPlugStateChange(uint32_t, connector*, state_type) override {}
  void CheckInputs();

  Voice* m_voice = nullptr;
  int32_t m_countdown = 0;
  uint32_t m_check_clock = 0;  // when the countdown was set
  int m_running_flag = 2;
};
