/*
 * Runs a hosted plug-in as a node of the audio graph. Open collects the audio plugs' sample
 * pointers, sizes the buffers and resumes the plug-in; ChooseProcess then picks direct or staged
 * processing. QueueMidiEvent feeds a time-ordered queue, which CollectMidi turns into an event
 * block just before CallPlugin hands it over with the audio. Learned controllers also travel as
 * engine events to OnController, which sets the parameters. The thread-local t_processing tells
 * SendPluginMidi and HostTime whether they were reached from inside this module's own call.
 */
#include "modules/hosting/ug_vst_plugin.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/midi/ControllerNames.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/graph/ug_event.h"
#include "modules/io/VstHostIo.h"
#include "modules/hosting/VST_Wrapper.h"
#include "platform/win/DenormalGuard.h"

namespace {

// The module whose plug-in is inside its processing call on this thread:
// MIDI it sends then belongs to the current block.
thread_local const ug_vst_plugin* t_processing = nullptr;

// An output channel's first 32 floats hold what is still owed and its last 32 take the plug-in's
// fresh block; an input channel fills only the first 32.
constexpr int kStage = 2 * ug_vst_plugin::kAlignBlock;

}  // namespace

ug_vst_plugin::ug_vst_plugin() { SET_PROCESS_FUNC(&ug_vst_plugin::ProcessDirect); }

ug_vst_plugin::~ug_vst_plugin() { WithdrawLatency(); }

// Clearing m_host makes repeated calls harmless: Open, Close and the destructor all come through
// here, and the host must not keep a registration for a module that is gone.
void ug_vst_plugin::WithdrawLatency() {
  if (m_host) m_host->WithdrawLatency(this);
  m_host = nullptr;
}

// The order is fixed: AllocateAudioBuffers finds the three switches at positions 5 to 7 of this
// list.
void ug_vst_plugin::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "MIDI In", "", "", 0, "MIDI Input Plug"));
  list.push_back(
      InterfaceObject::Var(&m_midi_in.channel, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 3, "MIDI Channel"));
  list.push_back(InterfaceObject::Var(&m_midi_out, DR_OUT, DT_MIDI, "MIDI Out", "", "", 0, "MIDI Output Plug"));
  list.push_back(InterfaceObject::Audio(nullptr, DR_IN, "Signal in", "0", IO_PLAIN | IO_NO_DSP_PLUG));
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Signal Out", "", IO_NO_DSP_PLUG));
  list.push_back(InterfaceObject::Var(&m_replacing_fix, DR_PARAMETER, DT_BOOL, "ProcessReplacing Fix", "0", "", 0,
                                      "Some Plugins malfunction in 'ProcessReplacing' mode. This works around the "
                                      "'bug'"));
  list.push_back(InterfaceObject::Var(&m_alignment_fix, DR_PARAMETER, DT_BOOL, "Data Alignment Fix", "0", "", 0,
                                      "Some Plugins expect audio aligned in memory. This fixes the problem (with "
                                      "some performance overhead)"));
  list.push_back(InterfaceObject::Var(&m_midi_automation, DR_PARAMETER, DT_BOOL, "MIDI Automation", "0", "", 0,
                                      "Enables Automation of incoming MIDI to plugin's paramters"));
}

void ug_vst_plugin::AllocateAudioBuffers() {
  // The engine gives a document's plugs the descriptions of the same
  // position in ListPlugs, which holds one "Signal in" and one "Signal
  // Out": with any other count the last three plugs got the wrong ones.
  constexpr size_t kSwitches = 3, kFirstSwitch = 5;
  if (GetDocument() && plugs.size() >= 3 + kSwitches) {
    std::vector<InterfaceObject> list;
    ListPlugs(list);
    for (size_t k = 0; k < kSwitches; ++k) {
      // With two inputs and two outputs there are 3 + 4 + 3 = 10 plugs, so the switches are 7 to 9
      // while their descriptions stay at 5 to 7.
      UPlug*& p = plugs[plugs.size() - kSwitches + k];
      if (p->io_variable == list[kFirstSwitch + k].variable || !p->connections.empty()) continue;
      delete p;
      p = new UPlug(this, list[kFirstSwitch + k]);
    }
  }
  ug_base::AllocateAudioBuffers();
}

int ug_vst_plugin::Open() {
  ug_base::Open();
  m_inputs.clear();
  m_outputs.clear();
  for (UPlug* p : plugs) {
    if (p->DataType != DT_AUDIO) continue;
    (p->Direction == DR_OUT ? m_outputs : m_inputs).push_back(p->GetSamplePtr());
  }
  m_in_ptrs.assign(m_inputs.size(), nullptr);
  m_out_ptrs.assign(m_outputs.size(), nullptr);
  m_stage_in.assign(m_inputs.size() * kStage, 0.0f);
  m_stage_out.assign(m_outputs.size() * kStage, 0.0f);
  m_fill = 0;
  m_read = 0;  // the first 32 output samples are silence
  const size_t capacity = m_audio_master ? m_audio_master->HostEventCapacity() : kMidiCapacity;
  m_midi.SetCapacity(capacity);
  m_events = std::make_unique<platform::vst2::VstEventBlock>(capacity, 0);

  if (m_wrapper && m_wrapper->IsLoaded()) {
    // The staged path calls with 32 samples even when the engine's block is smaller, so an engine
    // block of 16 is announced as 32. Rate and block size are set before resume, since a VST 2
    // plug-in expects them while suspended.
    const int block = std::max(EngineBlockSize(), kAlignBlock);
    m_wrapper->setSampleRate(EngineSampleRate());
    m_wrapper->setBlockSize(block);
    m_wrapper->resume();
    for (UPlug* p : plugs)
      if (p->DataType == DT_AUDIO && p->Direction == DR_OUT) p->TransmitState(m_clock, ST_RUN);
  }
  // ChooseProcess comes first because it brings m_aligned up to date, and the old registration
  // goes before a new one is made.
  ChooseProcess();
  WithdrawLatency();
  if (m_aligned && (m_host = tw::FindVstHostIo(m_audio_master)) != nullptr)
    m_host->RegisterLatency(this, LatencySamples());
  m_links.clear();
  m_links.reserve(m_parameters ? 4 * m_parameters->size() : 0);
  m_own_selected = SelectedNumber{};
  m_selected = KeptFromMidi(m_own_selected);
  BuildControllerMap();
  return 0;
}

void ug_vst_plugin::HandleNotification(int code, int value) {
  if (code == 8)
    BuildControllerMap();
  else
    ug_base::HandleNotification(code, value);
}

void ug_vst_plugin::BuildControllerMap() {
  m_links.clear();
  if (!m_parameters) return;
  // Four links at most per parameter: the capacity reserved at Open.
  auto link = [this](int c, HostedParameter* p) {
    if (m_links.size() < m_links.capacity()) m_links.push_back(ControllerLink{c, p});
  };
  for (auto it = m_parameters->rbegin(); it != m_parameters->rend(); ++it) {
    HostedParameter* p = *it;
    const int c = p->controller.load(std::memory_order_relaxed);
    if (c < 0 || c > 127) continue;  // not learned, or a number no controller has
    link(c, p);
    // Controllers 0 to 31 have their low half 32 higher: a parameter learned on 7 also listens to
    // 39.
    if (c < 32) link(c + 32, p);
    // NRPN and RPN values arrive through data entry, 6 and 38. The links to the selector pair only
    // make HasController answer for them, as OnController returns before the links for 98 to 101.
    if (c == 99 || c == 101) {
      link(c - 1, p);
      link(6, p);
      link(38, p);
    }
  }
}

bool ug_vst_plugin::HasController(int controller) const {
  for (const ControllerLink& l : m_links)
    if (l.controller == controller) return true;
  return false;
}

void ug_vst_plugin::HandleEvent(ug_event* e) {
  if (e->eventType == UET_MIDI_CONTROLLER)
    OnController(e->parm1, e->parm3);
  else
    ug_base::HandleEvent(e);
}

void ug_vst_plugin::OnController(int c, int v) {
  auto setHalf = [](int& number, int data, bool lsb) {
    // A number not yet selected (-1) counts as 0, so the first half already gives a valid one: 99
    // with 1, then 98 with 5, selects 133.
    int n = number < 0 ? 0 : number;
    if (lsb)
      SetParamNumberLsb(n, data);
    else
      SetParamNumberMsb(n, data);
    number = n;
  };
  switch (c) {
    case 98:
    case 99:
      setHalf(m_selected->nrpn, v, c == 98);
      // Data entry follows the latest selection, so choosing an NRPN cancels the RPN, and the
      // other way round below.
      m_selected->rpn = -1;
      return;
    case 100:
    case 101:
      setHalf(m_selected->rpn, v, c == 100);
      m_selected->nrpn = -1;
      return;
    default: break;
  }
  AEffect* fx = m_wrapper && m_wrapper->IsLoaded() ? m_wrapper->effect() : nullptr;
  const int rpn = m_selected->rpn, nrpn = m_selected->nrpn;
  bool changed = false;
  for (const ControllerLink& l : m_links) {
    if (l.controller != c) continue;
    HostedParameter* p = l.parameter;
    // The nrpn field holds the RPN number when the controller is 101. The tests for >= 0 matter
    // because an unset parameter number and an empty selection are both -1 and would match.
    int b = p->controller.load(std::memory_order_relaxed);
    // A parameter learned on an NRPN (99) or RPN (101) follows data entry
    // while its number is the selected one.
    if ((b == 99 && p->nrpn.load(std::memory_order_relaxed) == nrpn && nrpn >= 0) ||
        (b == 101 && p->nrpn.load(std::memory_order_relaxed) == rpn && rpn >= 0))
      b = 6;
    // A message carries only one 7-bit half, so it is merged into the stored value; plain load and
    // store suffice because only the audio thread writes it.
    int value = p->value14.load(std::memory_order_relaxed);
    if (c == b)
      SetDataEntryMsb(value, v);
    else if (b < 32 && c == b + 32)
      SetDataEntryLsb(value, v);
    else
      continue;
    p->value14.store(value, std::memory_order_relaxed);
    if (fx && p->index >= 0 && p->index < fx->numParams) {
      platform::FloatStateKeeper keep;
      fx->setParameter(fx, p->index, ControllerValueToFloat(value));
    }
    // Release order after the value store lets a reader that acquires the mark see the new value
    // too.
    p->changedByMidi.store(true, std::memory_order_release);
    changed = true;
  }
  if (changed) RequestGuiRefresh();
}

void ug_vst_plugin::Close() {
  WithdrawLatency();
  if (m_wrapper && m_wrapper->IsLoaded()) m_wrapper->suspend();
  ug_base::Close();
}

void ug_vst_plugin::OnPlugStateChange(uint32_t, connector*, state_type) { ChooseProcess(); }

void ug_vst_plugin::ChooseProcess() {
  if (!m_wrapper || !m_wrapper->IsLoaded()) {
    SET_PROCESS_FUNC(&ug_base::ProcessNothing);
    return;
  }
  m_replacing = m_wrapper->CanReplacing() && !m_replacing_fix;
  if (m_alignment_fix != m_aligned) {
    // Switching either way starts the staging afresh (32 samples of silence).
    m_fill = 0;
    m_read = 0;
    std::fill(m_stage_out.begin(), m_stage_out.end(), 0.0f);
    m_aligned = m_alignment_fix;
  }
  if (m_aligned)
    SET_PROCESS_FUNC(&ug_vst_plugin::ProcessAligned);
  else
    SET_PROCESS_FUNC(&ug_vst_plugin::ProcessDirect);
}

void ug_vst_plugin::QueueMidiEvent(uint32_t time, int32_t message, UPlug*) {
  // Control changes on MIDI channel 1 may drive learned parameters.
  if (m_midi_automation && (message & 0xFF) == 0xB0) {
    const int c = (message >> 8) & 0x7F;
    // The (N)RPN selectors always count: selecting another number must
    // reach the parameters that listen to the old one.
    const bool selector = c >= 98 && c <= 101 && !m_links.empty();
    if (selector || HasController(c))
      AddEvent(MakeEvent(time, UET_MIDI_CONTROLLER, c, 0, (message >> 16) & 0x7F), true);
  }
  m_midi.Push(time, message);
}

void ug_vst_plugin::CollectMidi(uint32_t blockStart, int n) {
  m_events->clear();
  const uint32_t end = blockStart + static_cast<uint32_t>(n);
  // The queue is in time order, so the deltas handed over rise and the
  // first message not yet due ends the call's share.
  while (!m_midi.Empty()) {
    const auto e = m_midi.Front();
    if (tw::ClockDiff(e.time, end) >= 0) break;  // later block
    // For a call of 32 samples starting at 1000, a message at 1010 gets 10, one at 990 gets 0 and
    // one at 1032 waits.
    const int32_t delta = std::max<int32_t>(0, tw::ClockDiff(e.time, blockStart));
    const int32_t message = e.message;
    // Popped before the filters: a skipped message left in front would keep the loop on it
    // forever.
    m_midi.Pop();
    uint8_t status = static_cast<uint8_t>(message & 0xFF);
    if (status >= 0xF0 || status < 0x80) continue;  // system messages stay here
    // Once the module is set to one channel the plug-in sees channel 1: 0x93 becomes 0x90.
    if (m_midi_in.channel != -1) status &= 0xF0;
    const uint8_t kind = status & 0xF0;
    const uint8_t d1 = static_cast<uint8_t>((message >> 8) & 0x7F);
    // Program change and channel pressure have one data byte; 0xFF, outside the 0 to 127 range,
    // fills the place of the second.
    const uint8_t d2 = (kind == 0xC0 || kind == 0xD0) ? 0xFF : static_cast<uint8_t>((message >> 16) & 0x7F);
    m_events->addMidi(delta, status, d1, d2);
  }
}

void ug_vst_plugin::CallPlugin(float** inputs, float** outputs, int n) {
  // Saved and restored rather than cleared, so a call nested inside another module's on this
  // thread leaves the outer one's mark intact.
  const ug_vst_plugin* outer = t_processing;
  t_processing = this;
  m_sent_plugin_midi = false;
  // The plug-in's floating-point modes stay inside its call: the modules
  // after it compute as they would without it.
  platform::FloatStateKeeper keep;
  if (!m_events->empty()) m_wrapper->processEvents(m_events->events());
  AEffect* fx = m_wrapper->effect();
  // The else branch is the ProcessReplacing Fix: the plug-in could replace but is made to
  // accumulate, and as that adds to the buffers they are zeroed first.
  if (m_replacing || !m_wrapper->CanReplacing()) {
    m_wrapper->process(inputs, outputs, n);  // clears the outputs itself when it accumulates
  } else {
    for (size_t i = 0; i < m_outputs.size(); ++i) std::fill(outputs[i], outputs[i] + n, 0.0f);
    fx->process(fx, inputs, outputs, n);
  }
  t_processing = outer;
  if (m_sent_plugin_midi && m_midi_out.plug) m_midi_out.plug->WakeDestinations();
}

static_assert(sizeof(VstTimeInfo) == sizeof(tw::EngineTimeInfo) &&
                  offsetof(VstTimeInfo, flags) == offsetof(tw::EngineTimeInfo, flags) &&
                  offsetof(VstTimeInfo, samplesToNextClock) == offsetof(tw::EngineTimeInfo, samplesToNextClock),
              "the engine's time record is the host's");

VstTimeInfo* ug_vst_plugin::HostTime(int32_t filter) {
  if (t_processing != this || m_audio_master == nullptr) return nullptr;
  const tw::EngineTimeInfo* time = m_audio_master->GetTimeInfo(filter);
  return time ? reinterpret_cast<VstTimeInfo*>(const_cast<tw::EngineTimeInfo*>(time)) : nullptr;
}

void ug_vst_plugin::PassTimeToHost(VstTimeInfo* time) {
  if (m_audio_master != nullptr && time != nullptr) m_audio_master->CallHost(audioMasterSetTime, 0, 0, time, 0.0f);
}

void ug_vst_plugin::SendQueuedPluginMidi() {
  // The counters only grow and are reduced when a slot is used: read 300 and write 302 mean slots
  // 44 and 45. Acquiring the write counter makes the slots' contents visible; releasing the read
  // counter gives them back to the producer.
  size_t r = m_plugin_midi_read.load(std::memory_order_relaxed);
  const size_t w = m_plugin_midi_write.load(std::memory_order_acquire);
  if (r == w) return;
  for (; r != w; ++r) m_midi_out.Send(m_clock, m_plugin_midi[r % kPluginMidiCapacity]);
  m_plugin_midi_read.store(r, std::memory_order_release);
  if (m_midi_out.plug) m_midi_out.plug->WakeDestinations();
}

void ug_vst_plugin::SendPluginMidi(const VstEvents* events) {
  if (events == nullptr) return;
  // The list is read as the plug-in's entry reads a host's: numEvents
  // pointers from the start of its array, however long the array is
  // declared.
  const int count = std::max<VstInt32>(0, events->numEvents);
  VstEvent* const* list = VstEventList(events);
  // The mark is thread-local, so a call from an editor thread takes the queue path even while the
  // audio thread is processing.
  const bool inCall = t_processing == this;
  for (int i = 0; i < count; ++i) {
    const VstEvent* e = list[i];
    if (e == nullptr || e->type != kVstMidiType) continue;
    const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
    // Status is lowest, as in QueueMidiEvent: 0x90, 60, 100 pack to 0x643C90. The casts keep a
    // signed char from spreading its sign bit.
    const int32_t packed = static_cast<uint8_t>(m->midiData[0]) | static_cast<uint8_t>(m->midiData[1]) << 8 |
                           static_cast<uint8_t>(m->midiData[2]) << 16;
    if (inCall) {
      // A delta outside the call is the plug-in's error: held to the call.
      const VstInt32 delta = std::clamp<VstInt32>(m->deltaFrames, 0, std::max(0, m_call_frames - 1));
      m_midi_out.Send(m_call_start + static_cast<uint32_t>(delta), packed);
      m_sent_plugin_midi = true;
      continue;
    }
    const size_t w = m_plugin_midi_write.load(std::memory_order_relaxed);
    if (w - m_plugin_midi_read.load(std::memory_order_acquire) >= kPluginMidiCapacity) {
      m_plugin_midi_dropped.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    m_plugin_midi[w % kPluginMidiCapacity] = packed;
    m_plugin_midi_write.store(w + 1, std::memory_order_release);
  }
}

void ug_vst_plugin::ProcessDirect(int pos, int n) {
  SendQueuedPluginMidi();
  CollectMidi(m_clock, n);
  for (size_t i = 0; i < m_inputs.size(); ++i) m_in_ptrs[i] = m_inputs[i] + pos;
  for (size_t i = 0; i < m_outputs.size(); ++i) m_out_ptrs[i] = m_outputs[i] + pos;
  // SendPluginMidi reads these during the call to time what the plug-in sends, so they are set
  // before it.
  m_call_start = m_clock;
  m_call_frames = n;
  CallPlugin(m_in_ptrs.data(), m_out_ptrs.data(), n);
}

void ug_vst_plugin::ProcessAligned(int pos, int n) {
  SendQueuedPluginMidi();
  int taken = 0;
  int given = 0;
  while (taken < n) {
    // Between passes m_read equals m_fill. Two calls of 20 show it: the first stages 20 and gives
    // 20 old samples; the second takes 12, runs the plug-in, gives the 12 left, then takes 8 and
    // gives the first 8 new ones.
    const int c = std::min(kAlignBlock - m_fill, n - taken);
    for (size_t i = 0; i < m_inputs.size(); ++i)
      std::memcpy(&m_stage_in[i * kStage + static_cast<size_t>(m_fill)], m_inputs[i] + pos + taken,
                  sizeof(float) * static_cast<size_t>(c));
    m_fill += c;
    taken += c;
    int end = kAlignBlock;
    if (m_fill == kAlignBlock) {
      // The block may begin before this process call: in that example it starts at m_clock + 12 -
      // 32, 20 samples earlier.
      const uint32_t start = m_clock + static_cast<uint32_t>(taken - kAlignBlock);
      CollectMidi(start, kAlignBlock);
      for (size_t i = 0; i < m_inputs.size(); ++i) m_in_ptrs[i] = &m_stage_in[i * kStage];
      for (size_t i = 0; i < m_outputs.size(); ++i) m_out_ptrs[i] = &m_stage_out[i * kStage + kAlignBlock];
      m_call_start = start + kAlignBlock;  // its output leaves 32 samples late
      m_call_frames = kAlignBlock;
      CallPlugin(m_in_ptrs.data(), m_out_ptrs.data(), kAlignBlock);
      m_fill = 0;
      end = kStage;
    }
    // The output lags the input by 32 samples, so what is owed is always
    // staged.
    const int k = std::min(taken - given, end - m_read);
    const int rest = end - m_read - k;
    for (size_t i = 0; i < m_outputs.size(); ++i) {
      float* s = &m_stage_out[i * kStage];
      std::memcpy(m_outputs[i] + pos + given, s + m_read, sizeof(float) * static_cast<size_t>(k));
      // After a plug-in call rest is 32 and the fresh half slides down to the front; otherwise
      // source and target are the same place.
      std::memmove(s + kAlignBlock - rest, s + m_read + k, sizeof(float) * static_cast<size_t>(rest));
    }
    given += k;
    m_read = kAlignBlock - rest;
  }
}
