// TwVst: the plug-in object that a VST 2 host talks to.
//
// TwVst owns the application object (engine lifetime, idle work, services)
// and the project it plays (IVstProject). It turns the project's top module
// into the plug-in's pins, programs and parameters, and bridges the host's
// calls to the engine:
//
//   blocks   processReplacing replaces the host's output, process adds to
//            it; each host call says which for its own block. The host
//            buffers go to the "VST Input" and "VST Output" modules, host
//            MIDI is written on the input module's "MIDI Out" plug at its
//            sample (in time order, see processEvents), the engine runs
//            the block, and MIDI that reached the output module goes back
//            to the host from a preallocated event block (no allocation
//            per event).
//   gate     processReplacing marks itself inside before it reads the
//            running flag; suspend and every engine destruction clear the
//            flag first and then wait while a block is inside. Both flags
//            are sequentially consistent atomics. While no engine runs,
//            output is silence (replacing) or left alone (adding).
//   params   the host parameters are a table of vst_parameter entries
//            (param_info over a top-module parameter, param_info_new over
//            a patch parameter). setParameter on the GUI thread sets the
//            document copy through its entry. From any other thread (the
//            host's automation) it takes no lock and allocates nothing:
//            the entry keeps the value as pending, with its ticket of the
//            write timeline and the program current then, and raises one
//            flag. At the start of the next block, on the audio thread
//            inside the processing gate, RunBlock hands the block's host
//            MIDI and then the pending values to the master it is about to
//            run (TwAudioMaster::ApplyHostValue, by the DSP handle each
//            entry knows), last index first, and then processes the block.
//            A master that is stopping takes none: they wait for the next
//            block of a running engine.
//   rate     setSampleRate (also reached by effSetBlockSizeAndSampleRate
//            and updateSampleRate) takes rates inside tw::SampleRateRange
//            only; any other keeps the last good rate (44100 Hz at first)
//            and is reported once with a message box.
//   latest   every value of every program, and the current program, keep
//            the newest write (engine/graph/WriteTimeline.h). Every host
//            entry that reads or writes values (setParameter on the GUI
//            thread, programs, chunks, suspend, resume, idle) first shows
//            the program MIDI selected, tells the document's listeners of
//            what the engine took, and copies the host's values still
//            pending into the cells of their programs, so a program change
//            or chunk after them moves none. getParameter reads the cells
//            without a lock.
//   document programs, chunks, names and parameters reached from host
//            threads go through one document lock, so a host that calls
//            getChunk or setParameter from another thread never meets the
//            GUI thread inside the document.
//
// Threads: the host's audio thread runs process, processReplacing,
// processEvents, setParameter and getParameter, none of which blocks or
// allocates; everything else runs on the GUI thread or takes the document
// lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "modules/io/VstHostIo.h"
#include "engine/midi/TimedMidiQueue.h"
#include "platform/vst2/AudioEffectX.h"
#include "platform/vst2/VstEventBlock.h"
#include "project/app/CTonewrightAppBase.h"
#include "project/ParamWatcher.h"
#include "tw_vst/VstProject.h"
#include "tw_vst/vst_parameter.h"

class TwVst;
class tw_vst_editor;

// The application object of the plug-in: the shared application plus the
// plug-in object's part in the engine (host IO modules, latency, host time
// and the host callback).
class TwVstApp : public CTonewrightAppBase, public tw::IVstHostIo {
public:
  explicit TwVstApp(TwVst* plugin) : m_plugin(plugin) {}

  void RegisterInputModule(ug_vst_in* m) override;
  void RegisterOutputModule(ug_vst_out* m) override;
  void WithdrawInputModule(ug_vst_in* m) override;
  void WithdrawOutputModule(ug_vst_out* m) override;
  void RegisterLatency(const void* module, int samples) override;
  void WithdrawLatency(const void* module) override;
  // The largest lag a module of the running engine registered (samples).
  int GetLatency() const;
  bool GetHostTimeInfo(int32_t filter, tw::EngineTimeInfo& out) override;
  intptr_t CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

private:
  TwVst* m_plugin;
  std::vector<std::pair<const void*, int>> m_latencies;  // GUI thread
};

class TwVst : public AudioEffectX, public ParamWatcher, public tw::IProcessingGate {
public:
  // The longest host cycle whose events are placed as given: a delta at or
  // past the cycle (the host's block size, or its longest process call if
  // longer, at most this) is held to the cycle's last sample.
  static constexpr VstInt32 kMaxHostEventCycle = 1 << 24;
  static constexpr int kMaxProgramNameChars = 23;  // plus the terminator
  static constexpr int kMaxTextChars = 31;
  static constexpr const char* kVendorString = "Pemberoy";

  // Builds the plug-in around a loaded project. failed is set (and the
  // object must be deleted) when the project has no top module.
  TwVst(audioMasterCallback audioMaster, std::unique_ptr<tw::IVstProject> project, bool& failed);
  ~TwVst() override;

  // --- AudioEffect ---
  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void process(float** inputs, float** outputs, VstInt32 frames) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
  void setProgram(VstInt32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(VstInt32 index, char* text) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  VstInt32 getChunk(void** data, bool isPreset) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
  void setSampleRate(float rate) override;
  void setBlockSize(VstInt32 size) override;
  void suspend() override;
  void resume() override;

  // --- AudioEffectX ---
  // Copies the host's MIDI for the next process call, sorted by delta
  // (stable: events of one sample keep the host's order), whatever order
  // the host gives them in, in one list or several. A delta is held to
  // [0, B - 1], B being the host's cycle (LastHostEventDelta): a negative
  // one plays at the call's start, one past B - 1 B - 1 samples after it,
  // so no event holds others back for longer than one host block.
  // The call takes tw::HostEventCapacity(blockSize) events (sized at
  // resume), as many as every queue of the engine on their way holds. When
  // a host gives more, the queue gives them up by rank (TimedMidiQueue):
  // those another message makes moot first (a controller value a later
  // one replaces, a repeated note-off), then note-ons whose note-off
  // follows, then the latest other messages; the messages that end sound
  // last, and never so that a note they end keeps sounding. The drop is
  // told once, from the GUI thread's idle work. Ordering and choosing cost
  // about n log n in the number of events, with no allocation.
  VstInt32 processEvents(VstEvents* events) override;
  bool canParameterBeAutomated(VstInt32 index) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  bool copyProgram(VstInt32 destination) override;
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getEffectName(char* text) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override { return 1; }
  VstInt32 canDo(char* text) override;
  VstInt32 fxIdle() override;

  // --- tw::IProcessingGate ---
  void CloseProcessingGate() override;
  // Also tells the host a changed latency of the engine just built
  // (initialDelay, then audioMasterIOChanged).
  void OpenProcessingGateIfResumed() override;
  int GetHostBlockSize() override { return blockSize; }

  // --- the engine's side ---
  void SetInputModule(ug_vst_in* m) { m_input = m; }
  void SetOutputModule(ug_vst_out* m) { m_output = m; }
  ug_vst_in* GetInputModule() const { return m_input; }
  ug_vst_out* GetOutputModule() const { return m_output; }
  // Hands the values set off the GUI thread to master, the engine about
  // to run a block, last index first (audio thread, block start).
  void ApplyHostParameterChanges(TwAudioMaster& master);
  // The project's "Program" parameter changed: follow it (ParamWatcher).
  void OnValueChanged() override { OnProgramParameterChanged(); }
  void OnProgramParameterChanged();
  // Reports a change made inside the plug-in (audioMasterAutomate).
  void ReportAutomation(int32_t index, float value);
  intptr_t CallHostFromEngine(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return callHost(opcode, index, value, ptr, opt);
  }

  // The application's idle processing, under the document lock (from
  // fxIdle while the editor is closed, from the editor's idle while it is
  // open).
  void RunIdleWork();
  // The document lock, for the editor's work on the document (open, close,
  // painting and input at idle).
  std::unique_lock<std::recursive_mutex> LockDocument() { return std::unique_lock<std::recursive_mutex>(m_docLock); }
  tw_vst_editor* GetPanelEditor();

  TwVstApp& GetApp() { return m_app; }
  tw::IVstProject* GetProject() const { return m_project.get(); }
  vst_parameter* GetHostParameter(int index) const;
  size_t DroppedHostEvents() const { return m_droppedHostEvents.load(); }
  size_t HostEventCapacity() const { return m_hostMidi.Capacity(); }
  bool IsResumed() const { return m_resumed.load(); }

private:
  void RunBlock(float** inputs, float** outputs, VstInt32 frames, bool replacing);
  // Brings the latest of every value into the document before a host
  // entry reads or writes it: what the engine took itself (news slots,
  // refreshes, its queue), then, while no block can run, the host's
  // values still waiting for the next block, which are newer. Takes the
  // document lock.
  void TakeLatestValues();
  // The document shows the program in force in the timeline (MIDI may have
  // selected one since it looked). Document lock.
  void FollowEngineProgram();
  // The largest delta a host event keeps: the host's cycle less one, the
  // cycle being the block size told with effSetBlockSize or the longest
  // process call made, whichever is longer (at most kMaxHostEventCycle).
  VstInt32 LastHostEventDelta() const;
  void TakeHostEvents(VstEvent* const* list, int count);
  void DeliverHostEvents(TwAudioMaster& master);
  void SendMidiToHost(VstInt32 frames);
  void ClearOutputs(float** outputs, VstInt32 frames);
  // Tells the user, once per instance, that a host's rate was refused.
  void ReportRefusedSampleRate(float rate);
  // Tells the user, once per instance, that host events were dropped.
  void ReportDroppedHostEvents();

  std::atomic<ug_vst_in*> m_input{nullptr};
  std::atomic<ug_vst_out*> m_output{nullptr};
  TwVstApp m_app;
  std::unique_ptr<tw::IVstProject> m_project;
  // Host MIDI given by processEvents since the last block, copied: hosts
  // may free their list after the call, call it more than once before a
  // block, or give events for samples past the next call (a cycle cut in
  // two). Kept sorted by delta (the entries' time: samples after the start
  // of the next process call). Audio thread, sized at resume.
  tw::TimedMidiQueue m_hostMidi;
  VstInt32 m_longestCall = 0;        // the longest process call so far (audio thread)
  bool m_sampleRateRefused = false;  // the refusal was reported (GUI thread)
  bool m_hostDropReported = false;   // the dropped host events were (GUI thread)
  std::atomic<bool> m_resumed{false};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_inProcess{false};
  std::vector<std::unique_ptr<vst_parameter>> m_parameters;
  platform::vst2::VstEventBlock m_outEvents;
  std::atomic<size_t> m_droppedHostEvents{0};
  std::atomic<bool> m_hostValuesPending{false};  // setParameter off the GUI thread, for the engine
  std::atomic<uint64_t> m_hostWrites{0};         // counts them, for the document
  uint64_t m_hostWritesCopied = 0;               // the count the document copied in while blocks ran (document lock)
  uint64_t m_hostWritesTaken = 0;                // the count it took while none could run (document lock)
  std::recursive_mutex m_docLock;
  std::vector<uint8_t> m_chunk;  // the bytes of the last getChunk, kept for the host
  std::vector<CString> m_outputNames;
};
