/*
 * Carries audio, plug state and voice marks across the gap between two modules that share no
 * connection. PairFeedbackDelay gives each half a pointer to the other, and the rest goes through
 * these pointers: the input half writes samples into the output half's m_out and sends it state
 * changes as events, while downstream marks pass from input to output half and upstream marks the
 * other way. Without a partner nothing is copied or passed on.
 */
#include "engine/modules/ug_feedback_delay.h"

#include "engine/master/TwAudioMaster.h"
#include "engine/voices/Voice.h"

void PairFeedbackDelay(ug_feedback_delay* in, ug_feedback_delay_out* out) {
  in->m_partner = out;
  out->m_partner = in;
}

void ug_feedback_delay::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_in, DR_IN, "Audio In", "0", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Audio(&m_out_unused, DR_OUT, "Audio Out", "5", 0));
  list.push_back(
      InterfaceObject::Audio(&m_delay_unused, DR_OUT, "Delay Time Out", "5", 0,
                             "The delay in milliseconds that this module adds to the signal (OUTPUT ONLY)."));
}

int ug_feedback_delay::Open() {
  ug_midi_device::Open();
  // Must follow ug_midi_device::Open, which installs ProcessSleep; in the reverse order the input
  // half would start asleep and copy nothing.
  SET_PROCESS_FUNC(&ug_feedback_delay::ProcessCopy);
  return 0;
}

void ug_feedback_delay::OnPlugStateChange(uint32_t time, connector* /*c*/, state_type s) {
  // The state is stamped one block later to match the audio: with blocks of 96 samples, a change
  // at sample 1000 is announced by the output half at 1096.
  if (m_partner) m_partner->AddEvent(m_partner->MakeEvent(time + EngineBlockSize(), UET_DELAYED_STATE, s), true);
  if (s == ST_RUN) {
    SET_PROCESS_FUNC(&ug_feedback_delay::ProcessCopy);
  } else {
    // Each change to a state other than ST_RUN restarts the count, so the settled input is copied
    // for a full hold before sleep.
    ResetHoldCount();
    SET_PROCESS_FUNC(&ug_feedback_delay::ProcessCopyThenSleep);
  }
}

void ug_feedback_delay::ProcessCopy(int start_pos, int sampleframes) {
  if (!m_partner || !m_partner->m_out || !m_in) return;
  float* out = m_partner->m_out + start_pos;
  const float* in = m_in + start_pos;
  for (int i = 0; i < sampleframes; ++i) out[i] = in[i];
}

void ug_feedback_delay::ProcessCopyThenSleep(int start_pos, int sampleframes) {
  ProcessCopy(start_pos, sampleframes);
  m_hold_count -= sampleframes;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

void ug_feedback_delay::MarkPolyphonicDownstream() {
  ug_base::MarkPolyphonicDownstream();
  // No connector leads from this half to the other, so the mark is handed over here to go on from
  // the output half's plugs.
  if (m_partner) m_partner->MarkPolyphonicDownstream();
}

void ug_feedback_delay::SetVoiceDownstream(int voice) {
  ug_base::SetVoiceDownstream(voice);
  if (m_partner) m_partner->SetVoiceDownstream(voice);
}

ug_base* ug_feedback_delay::Clone(CUGLookupList& lookup) {
  auto* c = static_cast<ug_feedback_delay*>(ug_base::Clone(lookup));
  if (m_partner) {
    ug_base* pc = lookup.FindClone(m_partner);
    // The half cloned first may find no copy of its partner yet; the second one then pairs both. A
    // lookup that returns the original is refused, because pairing with it would redirect the
    // original's own m_partner to the copy.
    if (pc && pc != m_partner) PairFeedbackDelay(c, static_cast<ug_feedback_delay_out*>(pc));
  }
  return c;
}

// --- output half ---

ug_feedback_delay_out::ug_feedback_delay_out() { SET_PROCESS_FUNC(&ug_feedback_delay_out::ProcessDelayTime); }

void ug_feedback_delay_out::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&m_unused, DR_IN, DT_LIST, "", "0"));
  list.push_back(InterfaceObject::Audio(&m_out, DR_OUT, "Audio Out", "5", 0));
  list.push_back(InterfaceObject::Audio(&m_delay_time, DR_OUT, "Delay Time Out", "5", 0));
}

int ug_feedback_delay_out::Open() {
  ug_base::Open();
  // Plug 2 is "Delay Time Out". Its value depends only on block size and sample rate, so it is
  // announced as static once, and ProcessDelayTime can stop after the hold.
  if (plugs.size() > 2) plugs[2]->TransmitState(m_clock, ST_STATIC);
  return 0;
}

void ug_feedback_delay_out::ProcessDelayTime(int start_pos, int sampleframes) {
  if (m_delay_time) {
    const float ms = static_cast<float>(EngineBlockSize()) / EngineSampleRate() * 100.0f;
    for (int i = 0; i < sampleframes; ++i) m_delay_time[start_pos + i] = ms;
  }
  m_hold_count -= sampleframes;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

void ug_feedback_delay_out::HandleEvent(ug_event* e) {
  if (e->eventType == UET_DELAYED_STATE) {
    // The time stamp already includes the block of delay added by the input half, so it is passed
    // on unchanged.
    if (plugs.size() > 1) plugs[1]->TransmitState(e->timeStamp, static_cast<state_type>(e->parm1));
  } else {
    ug_base::HandleEvent(e);
  }
}

void ug_feedback_delay_out::MarkPolyphonicUpstream() {
  ug_base::MarkPolyphonicUpstream();
  if (m_partner) m_partner->MarkPolyphonicUpstream();
}

void ug_feedback_delay_out::SetVoiceUpstream(int voice) {
  ug_base::SetVoiceUpstream(voice);
  if (m_partner) m_partner->SetVoiceUpstream(voice);
}

ug_base* ug_feedback_delay_out::Clone(CUGLookupList& lookup) {
  auto* c = static_cast<ug_feedback_delay_out*>(ug_base::Clone(lookup));
  if (m_partner) {
    ug_base* pc = lookup.FindClone(m_partner);
    if (pc && pc != m_partner) PairFeedbackDelay(static_cast<ug_feedback_delay*>(pc), c);
  }
  return c;
}
