/*
 * Writes the graph's audio into the host's buffers and queues its MIDI for the host.
 * SetOutputBuffers sets the pointers and the mode, then ProcessOutput writes each piece and
 * advances them. OnMidiData fills the ring, while PeekMidi and TakeMidi work from the separate
 * index m_read, so an event can be looked at and left for a later block.
 */
#include "modules/io/ug_vst_out.h"

#include <cstring>

#include "engine/master/TwAudioMaster.h"
#include "engine/graph/UPlug.h"
#include "modules/io/VstHostIo.h"

ug_vst_out::ug_vst_out() {
  m_ring.SetSize(kMidiRingSize);
  m_flags |= UGF_NO_POLYPHONY;
}

ug_vst_out::~ug_vst_out() { Withdraw(); }

void ug_vst_out::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "MIDI In", "0"));
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Audio", "", IO_SPARE | IO_NO_DSP_PLUG | IO_NO_POLYPHONY));
}

int ug_vst_out::Open() {
  m_read = 0;
  m_dropped = 0;
  m_host = tw::FindVstHostIo(m_audio_master);
  if (m_host) m_host->RegisterOutputModule(this);
  ug_base::Open();
  SET_PROCESS_FUNC(&ug_vst_out::ProcessOutput);
  m_host_outputs.assign(static_cast<size_t>(AudioPlugCount()), nullptr);
  return 0;
}

void ug_vst_out::Close() {
  Withdraw();
  ug_base::Close();
}

void ug_vst_out::Withdraw() {
  if (m_host) m_host->WithdrawOutputModule(this);
  m_host = nullptr;
}

void ug_vst_out::OnMidiData(uint32_t time, int32_t message) {
  // Equal indexes mean an empty ring, so one slot stays free to tell full from empty, and at most
  // Size() - 1 events can wait.
  const int next = (m_ring.WriteIndex() + 1) % m_ring.Size();
  if (next == m_read) {  // full: the unread events keep their place
    ++m_dropped;
    return;
  }
  MidiEvent e;
  e.timeStamp = static_cast<int32_t>(time);
  e.message = message;
  m_ring.Put(e);
}

bool ug_vst_out::PeekMidi(MidiEvent& e) const {
  if (!HasUnreadMidi()) return false;
  e = m_ring.Peek(m_read);
  return true;
}

void ug_vst_out::TakeMidi() {
  // The event is discarded here, so a caller that needs it calls PeekMidi first.
  if (HasUnreadMidi()) m_ring.Get(m_read);
}

void ug_vst_out::SetOutputBuffers(float* const* outputs, int channels, bool replacing) {
  m_replacing = replacing;
  const int n = static_cast<int>(m_host_outputs.size());
  for (int i = 0; i < n; ++i) m_host_outputs[static_cast<size_t>(i)] = outputs && i < channels ? outputs[i] : nullptr;
}

void ug_vst_out::ProcessOutput(int start, int count) {
  const size_t n = m_host_outputs.size();
  const float* silence = nullptr;
  for (size_t i = 0; i < n; ++i) {
    float* dst = m_host_outputs[i];
    if (!dst) continue;
    const float* src = plugs[i + 1]->GetSamplePtr();
    if (!src) {
      // Looked up only when a plug has no buffer, then reused for later plugs in this call.
      if (!silence && m_audio_master) silence = m_audio_master->GetSilentBlock()->GetBlock();
      src = silence;
    }
    if (src) {
      // Only the source takes the offset; dst has already moved past the earlier pieces.
      src += start;
      if (m_replacing) {
        std::memcpy(dst, src, sizeof(float) * static_cast<size_t>(count));
      } else {
        for (int k = 0; k < count; ++k) dst[k] += src[k];
      }
    } else if (m_replacing) {
      // With no source at all, replacing still has to clear the host's old samples, while adding
      // silence needs no work.
      std::memset(dst, 0, sizeof(float) * static_cast<size_t>(count));
    }
    m_host_outputs[i] = dst + count;
  }
}
