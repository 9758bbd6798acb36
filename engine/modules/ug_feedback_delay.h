// "Feedback Delay": two modules with no connection between them close a
// signal loop. The output half (ug_feedback_delay_out) feeds the loop's
// start and sorts early; the input half (ug_feedback_delay) receives the
// loop's end, sorts late, and writes its input straight into the output
// half's buffer at the same position, so the loop's start reads it one
// engine block later. The input's plug state follows one block later too
// (event UET_DELAYED_STATE). Audio thread.
#pragma once

#include "engine/modules/ug_midi_device.h"

class ug_feedback_delay_out;

class ug_feedback_delay : public ug_midi_device {
public:
  ug_base* Create() override { return new ug_feedback_delay; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void MarkPolyphonicDownstream() override;
  void SetVoiceDownstream(int voice) override;
  ug_base* Clone(CUGLookupList& lookup) override;

  void ProcessCopy(int start_pos, int sampleframes);
  void ProcessCopyThenSleep(int start_pos, int sampleframes);

  ug_feedback_delay_out* m_partner = nullptr;
  float* m_in = nullptr;
  float* m_out_unused = nullptr;
  float* m_delay_unused = nullptr;
};

class ug_feedback_delay_out : public ug_base {
public:
  ug_feedback_delay_out();
  ug_base* Create() override { return new ug_feedback_delay_out; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void HandleEvent(ug_event* e) override;
  void MarkPolyphonicUpstream() override;
  void SetVoiceUpstream(int voice) override;
  ug_base* Clone(CUGLookupList& lookup) override;

  void ProcessDelayTime(int start_pos, int sampleframes);

  float* m_out = nullptr;
  float* m_delay_time = nullptr;
  ug_feedback_delay* m_partner = nullptr;
  int16_t m_unused = 0;
};

// Joins the two halves.
void PairFeedbackDelay(ug_feedback_delay* in, ug_feedback_delay_out* out);
