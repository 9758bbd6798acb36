/*
 * Sums the audio inputs of one plug and watches a voice for silence. A source's state change
 * updates the input array, then ChooseProcessFunction splits the inputs into running buffers and
 * one constant and picks the matching process function, so the audio loops test no states. The
 * voice monitor reuses the input array without summing: state changes restart its countdown, and
 * Process sends the note source a suspend event once a released voice has stayed quiet.
 */
#include "engine/modules/ug_adder.h"

#include <algorithm>

#include "engine/master/SampleClock.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/voices/Voice.h"
#include "engine/modules/ug_notesource.h"
#include "engine/graph/ug_container.h"

// --- InputArray_Float ---

void InputArray_Float::AddInput(UPlug* source) {
  m_inputs.push_back({source->GetSampleBlock(), 0.0f});
  // The input counts as a constant 0 until its state changes. m_states must stay index for index
  // with m_inputs.
  m_states.push_back(ST_STOP);
}

void InputArray_Float::RemoveInput(connector* c) {
  USampBlock* b = c->source ? c->source->GetSampleBlock() : nullptr;
  // Entries are matched by sample block and one goes per call, so a source connected twice keeps
  // its other entry.
  for (int i = static_cast<int>(m_inputs.size()) - 1; i >= 0; --i) {
    if (m_inputs[i].block == b) {
      m_inputs.erase(m_inputs.begin() + i);
      m_states.erase(m_states.begin() + i);
      return;
    }
  }
}

// --- ug_adder ---

ug_adder::ug_adder() { SET_PROCESS_FUNC(&ug_base::ProcessSleep); }

ug_adder::~ug_adder() {
  // Plugs first: their connections still reach the input array.
  DeletePlugs();
  delete m_block;
}

void ug_adder::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Out", "0", 0));
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "In", "0", IO_MULTI_INPUT | IO_NO_POLYPHONY));
}

void ug_adder::AllocateAudioBuffers() {
  if (plugs.size() >= 2) {
    if (!m_block) m_block = new USampBlock(EngineBlockSize());
    plugs[0]->io_variable = m_block;
    plugs[1]->io_variable = &m_inputs;
    m_out = m_block->GetBlock();
  }
  ug_base::AllocateAudioBuffers();
}

int ug_adder::Open() {
  ug_base::Open();
  m_sse = CpuHasSse();
  // Room for every input at once, so ChooseProcessFunction can push pointers on the audio thread
  // without allocating.
  m_running.reserve(m_inputs.Count() + 1);
  return 0;
}

void ug_adder::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  m_inputs.SetState(c, s);
  // A source that no longer runs is reduced to its sample at the current position, stored in each
  // entry that shares the block. The clamp keeps the index inside: position 96 of a 96-sample
  // block reads sample 95.
  if (s != ST_RUN) {
    USampBlock* b = c->source->GetSampleBlock();
    int pos = GetBlockPosition();
    const float v = b ? b->Get(std::clamp(pos, 0, b->GetSize() - 1)) : 0.0f;
    for (int i = 0; i < m_inputs.Count(); ++i)
      if (m_inputs.Block(i) == b) m_inputs.Value(i) = v;
  }
  ChooseProcessFunction(time);
}

void ug_adder::ChooseProcessFunction(uint32_t time) {
  // Rebuilt from nothing at each change, so no rounding error builds up in the constant. One
  // running input beside two resting at 0.25 and 0.5 gives one pointer and 0.75, hence
  // ProcessSumConstant.
  m_running.clear();
  m_constant = 0.0f;
  for (int i = m_inputs.Count() - 1; i >= 0; --i) {
    if (m_inputs.GetState(i) == ST_RUN && m_inputs.Block(i))
      m_running.push_back(m_inputs.Block(i)->GetBlock());
    else
      m_constant += m_inputs.Value(i);
  }
  m_last_running = static_cast<int>(m_running.size()) - 1;
  UPlug* out = plugs[0];
  if (m_running.empty()) {
    ResetHoldCount();
    SET_PROCESS_FUNC(&ug_adder::ProcessConstant);
    out->TransmitState(time, ST_STATIC);
  } else {
    if (m_constant != 0.0f)
      SET_PROCESS_FUNC(&ug_adder::ProcessSumConstant);
    else
      SET_PROCESS_FUNC(&ug_adder::ProcessSum);
    out->TransmitState(time, ST_RUN);
  }
}

void ug_adder::ProcessConstant(int start_pos, int sampleframes) {
  float* out = m_out + start_pos;
  const float k = m_constant;
  for (int i = 0; i < sampleframes; ++i) out[i] = k;
  m_hold_count -= sampleframes;
  if (m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

void ug_adder::ProcessSum(int start_pos, int sampleframes) {
  float* out = m_out + start_pos;
  const float* a = m_running[0] + start_pos;
  // Copying the first input overwrites the old samples without a clearing pass; it needs at least
  // one running input.
  for (int i = 0; i < sampleframes; ++i) out[i] = a[i];
  for (size_t r = 1; r < m_running.size(); ++r) {
    const float* b = m_running[r] + start_pos;
    for (int i = 0; i < sampleframes; ++i) out[i] += b[i];
  }
}

void ug_adder::ProcessSumConstant(int start_pos, int sampleframes) {
  float* out = m_out + start_pos;
  const float* a = m_running[0] + start_pos;
  const float k = m_constant;
  for (int i = 0; i < sampleframes; ++i) out[i] = k + a[i];
  for (size_t r = 1; r < m_running.size(); ++r) {
    const float* b = m_running[r] + start_pos;
    for (int i = 0; i < sampleframes; ++i) out[i] += b[i];
  }
}

// --- ug_voice_monitor ---

ug_voice_monitor::ug_voice_monitor() { m_sort_order = 0; }

int ug_voice_monitor::Open() {
  ug_adder::Open();
  // No sum is written, and the flag keeps Process from reporting until CheckInputs first runs,
  // four samples on.
  SET_PROCESS_FUNC(&ug_base::ProcessNothing);
  m_running_flag = 2;
  QueueCallback(m_clock + 4, UG_FUNC(&ug_voice_monitor::CheckInputs));
  return 0;
}

void ug_voice_monitor::CheckInputs() {
  m_countdown = EngineBlockSize();
  m_check_clock = m_clock;
  m_running_flag = 0;
  for (int i = 0; i < m_inputs.Count(); ++i)
    if (m_inputs.GetState(i) == ST_RUN) m_running_flag = 2;
}

void ug_voice_monitor::HandleEvent(ug_event* e) {
  if (e->eventType == UET_STAT_CHANGE) {
    connector* c = reinterpret_cast<connector*>(e->parm2);
    // Takes the source's present state, with anything but ST_RUN counted as stopped. A change
    // between two quiet states restarts the countdown too.
    m_inputs.SetState(c, static_cast<state_type>(c->source->m_state == ST_RUN ? ST_RUN : ST_STOP));
    CheckInputs();
  } else {
    ug_base::HandleEvent(e);
  }
}

void ug_voice_monitor::Process(int sampleframes) {
  ug_base::Process(sampleframes);
  if (m_running_flag != 0 || !m_voice) return;
  // The countdown runs on the sample clock from the input check, and the
  // voice is reported only at the end of an engine block: when it is
  // suspended, and so where its oscillators stop, never depends on where
  // the host's calls cut the block.
  const int32_t blockSize = EngineBlockSize();
  const uint32_t elapsed = m_clock - m_check_clock;
  // With a block of 96, inputs checked at sample 10 give elapsed 86 and countdown 10 at that
  // block's end, then 182 and -1 at the next, when the report may go. An elapsed of exactly 96
  // gives 0, still too early.
  m_countdown = elapsed > static_cast<uint32_t>(blockSize) ? -1 : blockSize - static_cast<int32_t>(elapsed);
  if (m_audio_master && tw::ClockDiff(m_clock, m_audio_master->m_block_start_clock) != blockSize) return;
  if (m_countdown < 0 && m_voice->m_released && !m_voice->m_suspended && m_voice->m_note_source &&
      tw::ClockDiff(m_clock, m_voice->m_release_time) > 30) {
    // The report goes to the note source that takes the container's MIDI
    // (the voice's own is a copy of it), among its notes in time order: a
    // note later in the next block finds the voice suspended whether or
    // not the host cut the block before it.
    ug_base* ns = m_voice->m_note_source->GetOriginal();
    ns->AddEvent(ns->MakeEvent(m_clock, UET_SUSPEND, 0, reinterpret_cast<intptr_t>(m_voice)), true);
  }
}

ug_base* ug_voice_monitor::Clone(CUGLookupList& lookup) {
  auto* c = static_cast<ug_voice_monitor*>(ug_base::Clone(lookup));
  // Takes the container's last voice, so a new voice must already be in the list when its monitor
  // is cloned.
  if (parent_container && parent_container->VoiceCount() > 0)
    c->m_voice = parent_container->VoiceAt(parent_container->VoiceCount() - 1);
  return c;
}
