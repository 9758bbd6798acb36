#include "tw_vst/TwVst.h"

#include "tw_vst/tw_vst_editor.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/master/SampleClock.h"
#include "engine/master/SampleRateRange.h"
#include "engine/master/TwAudioMaster.h"
#include "modules/io/ug_vst_in.h"
#include "modules/io/ug_vst_out.h"
#include "platform/classlib/Text.h"
#include "platform/win/DenormalGuard.h"
#include "platform/win/Win32.h"
#include "project/app/doc/CContainer.h"
#include "project/generic_parameter.h"

namespace {

// Copies text into a host buffer of `chars` characters plus a terminator.
void CopyCut(char* dst, const char* src, int chars) {
  if (!dst) return;
  platform::vst2::copyText(dst, src ? src : "", static_cast<size_t>(chars) + 1);
}

void WaitWhile(const std::atomic<bool>& flag) {
  while (flag.load()) std::this_thread::yield();
}

}  // namespace

// --- TwVstApp ------------------------------------------------------------------------------

void TwVstApp::RegisterInputModule(ug_vst_in* m) { m_plugin->SetInputModule(m); }
void TwVstApp::RegisterOutputModule(ug_vst_out* m) { m_plugin->SetOutputModule(m); }
void TwVstApp::WithdrawInputModule(ug_vst_in* m) {
  if (m_plugin->GetInputModule() == m) m_plugin->SetInputModule(nullptr);
}
void TwVstApp::WithdrawOutputModule(ug_vst_out* m) {
  if (m_plugin->GetOutputModule() == m) m_plugin->SetOutputModule(nullptr);
}
void TwVstApp::RegisterLatency(const void* module, int samples) {
  WithdrawLatency(module);
  m_latencies.emplace_back(module, samples);
}
void TwVstApp::WithdrawLatency(const void* module) {
  std::erase_if(m_latencies, [module](const auto& entry) { return entry.first == module; });
}
int TwVstApp::GetLatency() const {
  int most = 0;
  for (const auto& entry : m_latencies) most = std::max(most, entry.second);
  return most;
}

bool TwVstApp::GetHostTimeInfo(int32_t filter, tw::EngineTimeInfo& out) {
  const VstTimeInfo* t = m_plugin->getTimeInfo(filter);
  if (!t) return false;
  static_assert(sizeof(VstTimeInfo) == sizeof(tw::EngineTimeInfo), "the engine keeps the host's record");
  std::memcpy(static_cast<void*>(&out), t, sizeof out);
  return true;
}

intptr_t TwVstApp::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  return m_plugin->CallHostFromEngine(opcode, index, value, ptr, opt);
}

// --- TwVst: construction ----------------------------------------------------------------------

TwVst::TwVst(audioMasterCallback audioMaster, std::unique_ptr<tw::IVstProject> project, bool& failed)
    : AudioEffectX(audioMaster, 16, 0),
      m_app(this),
      m_project(std::move(project)),
      m_outEvents(static_cast<size_t>(ug_vst_out::kMidiRingSize), 0) {
  failed = false;
  m_hostMidi.SetCapacity(tw::HostEventCapacity(blockSize));
  programsAreChunks(true);
  m_app.SetGuiThread();
  m_app.SetProcessingGate(this);
  if (!m_app.Init() || !m_project || !m_project->Attach(m_app)) {
    failed = true;
    return;
  }
  m_app.SetDocumentRoot(m_project->GetEngineRoot());
  m_project->SetProgram(0);

  int programs = m_project->GetProgramCount();
  if (programs < 1) programs = 1;
  if (programs > 128) programs = 128;
  numPrograms = cEffect.numPrograms = programs;
  curProgram = 0;

  m_parameters = m_project->CreateHostParameters();
  tw::SortHostParameters(m_parameters);
  for (size_t i = 0; i < m_parameters.size(); ++i) m_parameters[i]->Attach(this, static_cast<int32_t>(i));
  numParams = cEffect.numParams = static_cast<VstInt32>(m_parameters.size());

  setNumInputs(static_cast<VstInt32>(m_project->GetAudioPlugNames(false).size()));
  m_outputNames = m_project->GetAudioPlugNames(true);
  setNumOutputs(static_cast<VstInt32>(m_outputNames.size()));

  const int32_t flags = m_project->GetProjectFlags();
  canMono(m_project->IsMono());
  canProcessReplacing(true);
  hasVu(false);
  hasClip(false);
  isSynth((flags & 1) != 0);
  needIdle();
  setUniqueID(m_project->GetUniqueId());
  Watch(m_project->FindProgramParameter());
  setEditor(new tw_vst_editor(this));
}

TwVst::~TwVst() {
  // The editor's view belongs to the document: it goes first.
  setEditor(nullptr);
  suspend();
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  Watch(nullptr);
  for (auto it = m_parameters.rbegin(); it != m_parameters.rend(); ++it) it->reset();
  m_parameters.clear();
  m_app.SetDocumentRoot(nullptr);
  m_project.reset();
}

// --- lifecycle ----------------------------------------------------------------------------------

void TwVst::CloseProcessingGate() {
  m_running.store(false);
  WaitWhile(m_inProcess);
}

void TwVst::OpenProcessingGateIfResumed() {
  // An engine rebuilt while resumed (a project change, a reloaded hosted
  // plug-in) may lag differently: the host hears of it.
  if (m_resumed.load() && m_app.GetLatency() != cEffect.initialDelay) {
    setInitialDelay(m_app.GetLatency());
    ioChanged();
  }
  if (m_resumed.load()) m_running.store(true);
}

void TwVst::resume() {
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  CloseProcessingGate();
  // The engine built below starts from the document: it takes in first
  // what the engine that goes took and what the host gave since.
  TakeLatestValues();
  m_app.SetSampleRate(sampleRate);
  // The host's events of one call, as many as the engine's queues built
  // below take (TwAudioMaster::HostEventCapacity of the same block size).
  const size_t capacity = tw::HostEventCapacity(blockSize);
  if (m_hostMidi.Capacity() != capacity) m_hostMidi.SetCapacity(capacity);
  m_hostMidi.Clear();
  if (m_project && m_project->HasMidiInput()) wantEvents(1);
  if (m_project) m_app.ResumeEngine(m_project->GetEngineRoot());
  // Hosts read the latency after resume.
  setInitialDelay(m_app.GetLatency());
  needIdle();
  m_resumed.store(true);
  m_running.store(true);
}

void TwVst::suspend() {
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  m_resumed.store(false);
  CloseProcessingGate();
  TakeLatestValues();
  m_app.SuspendEngine();
}

void TwVst::setSampleRate(float rate) {
  // A rate the engine cannot run (zero, NaN, infinite, below a kilohertz
  // or above a megahertz) would stall a timer at one sample or overflow
  // what is counted from it: the plug-in plays on at its last good rate
  // (44100 Hz until a host gave one) and says so once.
  if (!tw::SampleRateRange::Holds(rate)) {
    ReportRefusedSampleRate(rate);
    return;
  }
  if (rate == sampleRate) return;
  sampleRate = rate;
  if (m_resumed.load()) {
    suspend();
    resume();
  }
}

void TwVst::ReportRefusedSampleRate(float rate) {
  if (m_sampleRateRefused) return;
  m_sampleRateRefused = true;
  auto hz = [](double r) { return platform::DoubleToPlainText(r, 3); };
  const std::string text = "The host's sample rate of " + hz(rate) + " Hz cannot be played (the plug-in plays " +
                           hz(tw::SampleRateRange::kLowest) + " to " + hz(tw::SampleRateRange::kHighest) +
                           " Hz): it goes on at " + hz(sampleRate) + " Hz.";
  AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION);
}

void TwVst::setBlockSize(VstInt32 size) {
  if (size == blockSize) return;
  blockSize = size;
  if (m_resumed.load()) {
    suspend();
    resume();
  }
}

// --- audio ------------------------------------------------------------------------------------

VstInt32 TwVst::LastHostEventDelta() const {
  const VstInt32 cycle = std::max(blockSize, m_longestCall);
  return std::clamp<VstInt32>(cycle, 1, kMaxHostEventCycle) - 1;
}

VstInt32 TwVst::processEvents(VstEvents* events) {
  if (!events || events->numEvents <= 0) return 1;
  // Inside the processing gate, as a block is: resume sizes the list while
  // no call is inside. Events given while no engine runs would be dropped
  // by the next block anyway.
  m_inProcess.store(true);
  if (m_running.load()) TakeHostEvents(VstEventList(events), events->numEvents);
  m_inProcess.store(false);
  return 1;
}

namespace {

// The host's MIDI event at list[i], or null for any other event.
const VstMidiEvent* HostMidiEvent(VstEvent* const* list, int i) {
  const VstEvent* e = list[i];
  return e && e->type == kVstMidiType ? reinterpret_cast<const VstMidiEvent*>(e) : nullptr;
}

int32_t PackedMessage(const VstMidiEvent& m) {
  const auto* d = reinterpret_cast<const uint8_t*>(m.midiData);
  return int32_t(d[0]) | int32_t(d[1]) << 8 | int32_t(d[2]) << 16;
}

}  // namespace

void TwVst::TakeHostEvents(VstEvent* const* list, int count) {
  // A delta past the call is kept while it lies inside the host's cycle
  // (the event is for a later call of the cycle, as when a host gives a
  // cycle's MIDI before the first of the calls it cuts it into); past the
  // cycle it is the host's error and plays B - 1 samples after the call's
  // start.
  const VstInt32 lastDelta = LastHostEventDelta();
  for (int i = 0; i < count; ++i)
    if (const VstMidiEvent* m = HostMidiEvent(list, i))
      m_hostMidi.Push(uint32_t(std::clamp<VstInt32>(m->deltaFrames, 0, lastDelta)), PackedMessage(*m));
  // The queue puts the events in order and, past its capacity, chooses
  // what stays (TimedMidiQueue's ranks): what it gave up is told.
  m_droppedHostEvents.store(m_hostMidi.Lost(), std::memory_order_relaxed);
}

void TwVst::process(float** inputs, float** outputs, VstInt32 frames) { RunBlock(inputs, outputs, frames, false); }

void TwVst::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
  RunBlock(inputs, outputs, frames, true);
}

void TwVst::ClearOutputs(float** outputs, VstInt32 frames) {
  if (!outputs || frames <= 0) return;
  for (VstInt32 c = 0; c < cEffect.numOutputs; ++c)
    if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
}

void TwVst::RunBlock(float** inputs, float** outputs, VstInt32 frames, bool replacing) {
  m_inProcess.store(true);
  m_longestCall = std::max(m_longestCall, frames);
  const bool running = m_running.load();
  TwAudioMaster* master = running ? m_app.GetMaster() : nullptr;
  if (!master || frames <= 0) {
    if (replacing) ClearOutputs(outputs, frames);
    // The host's events of a call that plays nothing go. While the gate is
    // closed (a suspend or resume under way, which sizes and clears the
    // list itself) the list is not this call's to touch.
    if (running) m_hostMidi.Clear();
    m_inProcess.store(false);
    return;
  }
  platform::DenormalGuard denormals;
  ug_vst_out* out = m_output.load();
  ug_vst_in* in = m_input.load();
  if (out) {
    out->SetOutputBuffers(outputs, cEffect.numOutputs, replacing);
    // Host channels the output module has no plug for stay silent.
    if (replacing && outputs)
      for (VstInt32 c = out->AudioPlugCount(); c < cEffect.numOutputs; ++c)
        if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
  } else if (replacing) {
    ClearOutputs(outputs, frames);
  }
  if (in) in->SetInputBuffers(inputs, cEffect.numInputs);
  DeliverHostEvents(*master);
  // Host values set off the GUI thread since the last block: this block's
  // start hands them to the engine, after the block's host MIDI and before
  // the UI messages the master takes when it starts. A master that is
  // stopping processes nothing more; the values wait for the next engine's
  // first block.
  if (!master->StopRequested() && m_hostValuesPending.exchange(false)) ApplyHostParameterChanges(*master);
  master->ProcessSamples(frames);
  if (out && out->HasUnreadMidi()) SendMidiToHost(frames);
  m_inProcess.store(false);
}

// Each event goes to the engine at its own sample, earliest first: the
// master's clock at the call's start plus its delta, so an event for a
// later call of the same cycle waits in the engine until its sample comes
// (every receiver keeps what waits in time order, so events of the next
// call that lie before it still play at their own samples).
void TwVst::DeliverHostEvents(TwAudioMaster& master) {
  if (m_hostMidi.Empty()) return;
  ug_vst_in* in = m_input.load();
  const uint32_t clock = master.m_clock;
  for (size_t i = 0; i < m_hostMidi.Size(); ++i) {
    const tw::TimedMidiQueue::Entry& m = m_hostMidi[i];
    const uint32_t time = clock + m.time;
    if (in) in->SendHostMidi(time, m.message);
    master.SendHostMidiToTaps(time, m.message);
  }
  m_hostMidi.Clear();
  if (in) in->WakeMidiDestinations();
}

void TwVst::SendMidiToHost(VstInt32 frames) {
  ug_vst_out* out = m_output.load();
  m_outEvents.clear();
  const uint32_t blockStart = out->m_clock - static_cast<uint32_t>(frames);
  MidiEvent e;
  while (out->PeekMidi(e)) {
    const int32_t diff = tw::ClockDiff(static_cast<uint32_t>(e.timeStamp), blockStart);
    if (diff >= frames) break;  // stays for a later block
    const uint8_t status = static_cast<uint8_t>(e.message & 0xFF);
    const uint8_t d1 = static_cast<uint8_t>((e.message >> 8) & 0xFF);
    const int kind = status >> 4;
    const uint8_t d2 = (kind == 0xC || kind == 0xD) ? 0xFF : static_cast<uint8_t>((e.message >> 16) & 0xFF);
    if (!m_outEvents.addMidi(diff > 0 ? diff : 0, status, d1, d2)) break;
    out->TakeMidi();
  }
  if (!m_outEvents.empty()) sendVstEventsToHost(m_outEvents.events());
}

// --- parameters ---------------------------------------------------------------------------------

vst_parameter* TwVst::GetHostParameter(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_parameters.size()) return nullptr;
  return m_parameters[static_cast<size_t>(index)].get();
}

// Hosts call this from their audio thread for automation: off the GUI
// thread it takes no lock and touches neither the document nor the engine
// (whose master the GUI thread may be rebuilding). The value waits in its
// entry and RunBlock hands it to the engine at the next block start. On
// the GUI thread the document takes the value at once.
void TwVst::setParameter(VstInt32 index, float value) {
  vst_parameter* p = GetHostParameter(index);
  value = tw::HostValue(value);  // a host's value outside 0..1 is held to it
  // A value equal to the newest write of the program in force changes
  // nothing anyone can see.
  if (!p || p->GetValue() == value) return;
  if (!m_app.OnGuiThread()) {
    p->SetValueDeferred(value);
    m_hostWrites.fetch_add(1, std::memory_order_acq_rel);
    m_hostValuesPending.store(true);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  TakeLatestValues();
  p->SetValue(value);
}

void TwVst::FollowEngineProgram() {
  const int now = m_project->ProgramNow();
  if (now < 0 || now >= numPrograms || now == curProgram) return;
  // The program MIDI selected: the document shows it, nothing goes back
  // to the engine, and the host hears of it.
  curProgram = now;
  m_project->FollowProgram(now);
  updateDisplay();
}

void TwVst::TakeLatestValues() {
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  FollowEngineProgram();
  m_app.TakeEngineUpdates();
  // Host values set off the plug-in's thread and not yet taken by a block
  // land in the program they were set for, with their place in the
  // timeline: whichever takes one first, the document or the engine, a
  // newer write of the same value wins over it. A program change or a
  // chunk after this moves none of them.
  // Only when some were set since the last look (copied while blocks run,
  // taken while none can).
  const bool running = m_running.load();
  const uint64_t writes = m_hostWrites.load(std::memory_order_acquire);
  uint64_t& seen = running ? m_hostWritesCopied : m_hostWritesTaken;
  if (writes == seen) return;
  seen = writes;
  if (!running) m_hostWritesCopied = writes;
  for (auto it = m_parameters.rbegin(); it != m_parameters.rend(); ++it) (*it)->TakePendingValue(running);
}

float TwVst::getParameter(VstInt32 index) {
  vst_parameter* p = GetHostParameter(index);
  return p ? p->GetValue() : 0.0f;
}

void TwVst::getParameterLabel(VstInt32 index, char* text) {
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  vst_parameter* p = GetHostParameter(index);
  CopyCut(text, p ? static_cast<const char*>(p->GetLabel()) : "", kMaxTextChars);
}

void TwVst::getParameterDisplay(VstInt32 index, char* text) {
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  vst_parameter* p = GetHostParameter(index);
  CopyCut(text, p ? static_cast<const char*>(p->GetDisplay()) : "", kMaxTextChars);
}

void TwVst::getParameterName(VstInt32 index, char* text) {
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  vst_parameter* p = GetHostParameter(index);
  CopyCut(text, p ? static_cast<const char*>(p->GetName()) : "", kMaxTextChars);
}

bool TwVst::canParameterBeAutomated(VstInt32 index) {
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  vst_parameter* p = GetHostParameter(index);
  return p && p->IsAutomatable() && !p->IsExcludedFromAutomation();
}

void TwVst::ApplyHostParameterChanges(TwAudioMaster& master) {
  for (auto it = m_parameters.rbegin(); it != m_parameters.rend(); ++it) (*it)->ApplyPendingValue(master);
}

void TwVst::ReportAutomation(int32_t index, float value) { callHost(audioMasterAutomate, index, 0, nullptr, value); }

// --- programs and chunks ------------------------------------------------------------------------

void TwVst::setProgram(VstInt32 program) {
  if (program < 0 || program >= numPrograms) return;
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  TakeLatestValues();
  curProgram = program;
  m_project->SetProgram(program);
}

void TwVst::setProgramName(char* name) {
  if (!name) return;
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  m_project->SetProgramName(CString(name, static_cast<int>(strnlen(name, 255))));
}

void TwVst::getProgramName(char* name) {
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  CopyCut(name, m_project->GetProgramName(), kMaxProgramNameChars);
}

bool TwVst::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
  if (!text) return false;
  if (index < 0 || index >= numPrograms) {
    text[0] = 0;
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  CopyCut(text, m_project->GetPatchName(index), kMaxProgramNameChars);
  return true;
}

bool TwVst::copyProgram(VstInt32 destination) {
  if (destination < 0 || destination >= numPrograms) return false;
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  TakeLatestValues();
  m_project->CopyPatch(destination);
  return true;
}

VstInt32 TwVst::getChunk(void** data, bool isPreset) {
  if (!data) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  // Values controls took from MIDI since the last idle call, and host
  // values waiting for the next block, reach the document first: a host
  // need not make an idle call before it saves.
  TakeLatestValues();
  m_chunk = m_project->GetChunk(isPreset);
  *data = m_chunk.empty() ? nullptr : m_chunk.data();
  return static_cast<VstInt32>(m_chunk.size());
}

VstInt32 TwVst::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  if (!data || byteSize <= 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  TakeLatestValues();
  return m_project->SetChunk(data, static_cast<size_t>(byteSize), isPreset) ? 1 : 0;
}

void TwVst::OnProgramParameterChanged() {
  CString text;
  {
    std::lock_guard<std::recursive_mutex> lock(m_docLock);
    generic_parameter* p = GetWatchedParameter();
    if (!p) return;
    text = p->GetValueAsText();
  }
  int program = 0;
  const std::string& s = text.str();
  const auto r = std::from_chars(s.data(), s.data() + s.size(), program);
  if (r.ec != std::errc() || program == curProgram) return;
  setProgram(program);
  updateDisplay();
}

// --- names and capabilities ---------------------------------------------------------------------

bool TwVst::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  if (!properties) return false;
  std::memset(properties, 0, sizeof *properties);
  if (index < 0 || static_cast<size_t>(index) >= m_outputNames.size()) return false;
  const int outputs = cEffect.numOutputs;
  const bool stereo = outputs >= 2 && outputs % 2 == 0 && (m_project->GetProjectFlags() & 2) != 0;
  properties->flags = kVstPinIsActive | (stereo ? kVstPinIsStereo : 0);
  const CString& name = m_outputNames[static_cast<size_t>(index)];
  CopyCut(properties->label, name, 63);
  CopyCut(properties->shortLabel, name, 7);
  return true;
}

bool TwVst::getEffectName(char* text) {
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  CopyCut(text, m_project->GetTitle(), kMaxTextChars);
  return true;
}

bool TwVst::getVendorString(char* text) {
  CopyCut(text, kVendorString, 63);
  return true;
}

bool TwVst::getProductString(char* text) {
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  CopyCut(text, m_project->GetProductString(), 63);
  return true;
}

VstInt32 TwVst::canDo(char* text) {
  if (!text) return 0;
  const size_t n = strnlen(text, 256);
  const std::string_view what(text, n);
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  if (what == "receiveVstMidiEvent" || what == "receiveVstEvents") return m_project->HasMidiInput() ? 1 : -1;
  if (what == "sendVstMidiEvent") return m_project->HasMidiOutput() ? 1 : -1;
  if (what == "sendVstTimeInfo") return (m_project->GetProjectFlags() & 8) ? 1 : -1;
  return 0;
}

tw_vst_editor* TwVst::GetPanelEditor() { return static_cast<tw_vst_editor*>(editor); }

void TwVst::RunIdleWork() {
  std::lock_guard<std::recursive_mutex> lock(m_docLock);
  ReportDroppedHostEvents();
  TakeLatestValues();
  m_app.OnIdle();
}

void TwVst::ReportDroppedHostEvents() {
  if (m_hostDropReported || m_droppedHostEvents.load(std::memory_order_relaxed) == 0) return;
  m_hostDropReported = true;
  char text[256];
  std::snprintf(text, sizeof text,
                "The host sent more MIDI events at once than the plug-in takes (%zu in one call): some were "
                "dropped, first those a later message made moot; every note the host ended still ends.",
                m_hostMidi.Capacity());
  AfxMessageBox(text, MB_ICONEXCLAMATION);
}

VstInt32 TwVst::fxIdle() {
  // While the editor is open its idle call does the work, so that it runs
  // once per host idle call either way.
  tw_vst_editor* e = GetPanelEditor();
  if (e == nullptr || !e->IsViewOpen()) RunIdleWork();
  return 1;
}
