/*
 * Copies the host's input channels into the module's audio plugs and keeps a repeating timer
 * going. Open registers with the plug-in object, sizes two parallel arrays and queues the first
 * callback. SetInputBuffers then fills the host pointers, and ProcessInput uses them up piece by
 * piece.
 */
#include "modules/io/ug_vst_in.h"

#include <cstring>

#include "engine/master/TwAudioMaster.h"
#include "modules/io/VstHostIo.h"

int VstInputCallbackInterval(float sampleRate) {
  // The rate loses its fraction before the integer division: 44100 gives 11025, 22050 gives 5512.
  const int interval = static_cast<int>(sampleRate) / 4;
  // An interval of 0 would queue the callback again for the same clock.
  return interval > 0 ? interval : 1;
}

ug_vst_in::~ug_vst_in() { Withdraw(); }

void ug_vst_in::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&midi_out, DR_OUT, DT_MIDI, "MIDI Out", "0"));
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Audio", "", IO_SPARE));
}

int ug_vst_in::Open() {
  SET_PROCESS_FUNC(&ug_vst_in::ProcessInput);
  m_host = tw::FindVstHostIo(m_audio_master);
  if (m_host) m_host->RegisterInputModule(this);
  ug_base::Open();

  const int n = AudioPlugCount();
  m_host_inputs.assign(static_cast<size_t>(n), nullptr);
  m_buffers.assign(static_cast<size_t>(n), nullptr);
  for (int i = 0; i < n; ++i) {
    // Plug 0 is the MIDI plug, so array entry i belongs to plug i + 1.
    UPlug* p = plugs[static_cast<size_t>(i) + 1];
    m_buffers[static_cast<size_t>(i)] = p->DataType == DT_AUDIO && p->Direction == DR_OUT ? p->GetSamplePtr() : nullptr;
    p->TransmitState(m_clock, ST_RUN);
  }
  QueueCallback(m_clock, UG_FUNC(&ug_vst_in::OnQuarterSecond));
  return 0;
}

void ug_vst_in::Close() {
  Withdraw();
  ug_base::Close();
}

void ug_vst_in::Withdraw() {
  // m_host is cleared afterwards, so the destructor does nothing more here when Close has already
  // run.
  if (m_host) m_host->WithdrawInputModule(this);
  m_host = nullptr;
}

void ug_vst_in::SetInputBuffers(float* const* inputs, int channels) {
  const int n = static_cast<int>(m_host_inputs.size());
  for (int i = 0; i < n; ++i) m_host_inputs[static_cast<size_t>(i)] = inputs && i < channels ? inputs[i] : nullptr;
}

void ug_vst_in::WakeMidiDestinations() {
  if (midi_out.plug) midi_out.plug->WakeDestinations();
}

void ug_vst_in::ProcessInput(int start, int count) {
  const size_t n = m_host_inputs.size();
  for (size_t i = 0; i < n; ++i) {
    const float* src = m_host_inputs[i];
    float* dst = m_buffers[i];
    if (!src || !dst) continue;
    std::memcpy(dst + start, src, sizeof(float) * static_cast<size_t>(count));
    // The source is not indexed by start, so it must move on here: after pieces of 64 and 32
    // samples it stands 96 samples in.
    m_host_inputs[i] = src + count;
  }
}

void ug_vst_in::OnQuarterSecond() {
  if (m_audio_master) m_audio_master->EnableUiDeferral();
  QueueCallback(m_clock + static_cast<uint32_t>(VstInputCallbackInterval(EngineSampleRate())),
                UG_FUNC(&ug_vst_in::OnQuarterSecond));
}
