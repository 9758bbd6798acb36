// ug_base: the base class of every DSP module.
//
// How a module runs: the master (TwAudioMaster) calls Process(n) once per
// piece of a host block for every module in its active list, in descending
// sort order, so sources run before the modules they feed. Process splits
// the piece at the module's waiting events: the current process function
// (a member-function pointer the module switches at run time) computes the
// samples up to an event, the event is handled at its exact sample, and so
// on. Plug-state events (UET_STAT_CHANGE) tell a module that an input
// started running, changed once or stopped; modules pick their process
// function from those states. A module whose inputs are static computes its
// settled output for one engine block (the hold count-down) and then calls
// ProcessSleep, which takes it out of the active list until an event
// queued with wake-up puts it back. A voice's modules are suspended while
// the voice is silent; events still queue for them without waking them.
//
// Real-time: everything reached from Process runs on the audio thread and
// takes events from the master's pool. CreatePlugs, CreatePlugsFromDescrip-
// tions, SetPlugDefaultsFromDocument and cloning run on the build thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/graph/EventProcessor.h"
#include "engine/graph/UPlug.h"

class ug_container;
class Voice;
class VoiceGroup;
class VoiceGroupKernel;
class ULookup;
class ULookup_Integer;
class my_input_stream;
class TwAudioMaster;
class RefreshQueue;
namespace tw {
class IDspDocument;
class IDspPatchManager;
}  // namespace tw

// Originals and their clones, while a voice or a container is cloned.
class CUGLookupList {
public:
  void Add(ug_base* original, ug_base* clone) { m_pairs.emplace_back(original, clone); }
  // The module itself when it is not polyphonic, else its clone (or null).
  ug_base* FindClone(ug_base* m) const;
  const std::vector<std::pair<ug_base*, ug_base*>>& Pairs() const { return m_pairs; }

private:
  std::vector<std::pair<ug_base*, ug_base*>> m_pairs;
};

// What a module and its plugs need of the container that holds them: the
// modules the graph build inserts by itself (summing modules, the hidden
// setters of unconnected inputs, voice monitors), the voice a module is
// in and the patch memory. The container implements it; a module reaches
// it through ug_base::GetModuleParent. Build thread, except FindVoiceOf and
// GetPatchManager, which the audio thread calls too.
class ModuleParent {
public:
  // A summing module for two sources of one input of that data type, added
  // to the container; null for types that are not summed.
  virtual ug_base* CreateAdder(int32_t datatype) = 0;
  // The module holding the hidden setters of inputs without a source.
  virtual ug_base* GetIoModule() = 0;
  // The module holding the setters of patch-parameter inputs.
  virtual ug_base* GetPatchParamSetter() = 0;
  // A module of an engine type with its plugs and buffers (not added).
  virtual ug_base* CreateServiceModule(const std::string& typeId) = 0;
  virtual Voice* FindVoiceOf(ug_base* m) const = 0;
  virtual tw::IDspPatchManager* GetPatchManager() = 0;
  // The container as a module (for messages naming it).
  virtual ug_base* AsModule() = 0;

protected:
  ~ModuleParent() = default;
};

// Receiver of UI-to-DSP queue messages, registered with the master under
// an int32 handle.
class dsp_msg_target {
public:
  virtual ~dsp_msg_target() = default;
  virtual void OnMessage(int32_t /*id*/, my_input_stream& /*strm*/) {}
  // A host parameter's normalised value that the host set off the GUI
  // thread, handed over by the master at a block start
  // (TwAudioMaster::ApplyHostValue), with its place in the write timeline
  // (tw::TakeTicket) and the program slot current when it was set: it
  // lands in that program, and plays only when that is the program the
  // target plays and no newer write is there. Audio thread: must not
  // block or allocate. Targets that take no host values ignore it.
  virtual void SetValueFromHost(float /*normalized*/, uint64_t /*ticket*/, int32_t /*slot*/) {}
  int32_t m_handle = 0;
};

// Module flags.
enum : uint32_t {
  UGF_CONTAINER_IO = 0x1,
  UGF_NO_VOICE_MONITOR = 0x2,
  UGF_POLYPHONIC = 0x4,
  UGF_POLYPHONIC_UPSTREAM = 0x8,
  UGF_POLYPHONIC_DOWNSTREAM = 0x10,
  UGF_ACTIVE_WHEN_SUSPENDED = 0x20,
  UGF_NO_POLYPHONY = 0x40,
  UGF_SUSPENDED = 0x80,
  UGF_OPEN = 0x100,
  UGF_NEVER_SUSPEND = 0x200,
  UGF_CLONE = 0x800,
  UGF_HIGH_SORT = 0x2000,
  UGF_STAR_MARK = 0x4000,
  UGF_PATCH_PARAM_SETTER = 0x40000,
  UGF_PATCH_PARAM_WATCHER = 0x80000,
};

class ug_base : public EventProcessor, public dsp_msg_target {
public:
  typedef void (ug_base::*process_func_ptr)(int start_pos, int sampleframes);

  ug_base();
  ~ug_base() override;

  // --- virtual operations, in slot order ---
  void Wake() override;
  void Process(int sampleframes) override;
  void HandleNotification(int code, int value) override;
  // True when notification `code` from the document twin is taken as soon
  // as the engine reads its messages (a block's start) rather than as an
  // event in the module's run.
  virtual bool TakesNotificationAtOnce(int /*code*/) const { return false; }
  void HandleEvent(ug_event* e) override;
  virtual ug_base* Create();
  virtual ug_base* Clone(CUGLookupList& lookup);
  virtual void Suspend();
  virtual void Resume();
  virtual void QueueMidiEvent(uint32_t time, int32_t message, UPlug* input);
  virtual void QueuePlugStateChange(uint32_t time, connector* c, state_type s);
  virtual void OnPlugStateChange(uint32_t /*time*/, connector* /*c*/, state_type /*s*/) {}
  // Does the work a run left for the call going on across a cut the host's
  // call alone made (see m_host_cut_owed). Modules that leave none keep this.
  virtual void OnHostCutSettle() {}
  virtual void ListPlugs(std::vector<InterfaceObject>& /*list*/) {}
  virtual int Open();
  virtual void Close();
  virtual void OnUiMessage(int32_t id, my_input_stream& strm);
  virtual bool HasPolyphonicInput();
  virtual void MarkPolyphonicDownstream();
  virtual void MarkPolyphonicUpstream();
  virtual void SetVoiceDownstream(int voice);
  virtual void SetVoiceUpstream(int voice);
  virtual void AllocateAudioBuffers();
  virtual void AssignPlugVariable(int /*pinIndex*/, UPlug* /*plug*/) {}
  virtual void CloneConnections(ug_base* original, CUGLookupList& lookup);
  virtual void OnProgramChange(int /*channel*/, int /*program*/) {}
  virtual tw::IDspPatchManager* GetPatchManager();
  virtual bool CanSleep() { return !EventsWaiting(); }
  // The kernel that runs this module type's voice clones side by side
  // (VoiceGroup.h), or null: the clones run one at a time.
  virtual const VoiceGroupKernel* GroupKernel() const { return nullptr; }
  // The GUI side gave one of this module's input plugs a value (the text
  // it was given as, after UPlug::SetDefaultText). GUI thread: a module
  // that must know before its plug's state change reaches it writes itself
  // a message (OnUiMessage); nothing else.
  virtual void OnValueGiven(UPlug* /*plug*/, const std::string& /*text*/) {}

  // dsp_msg_target: wakes a sleeping module, then OnUiMessage.
  void OnMessage(int32_t id, my_input_stream& strm) override;

  // --- plugs ---
  UPlug* GetPlug(int index) const;  // throws std::out_of_range outside the array
  UPlug* GetPlugByName(const std::string& name);
  UPlug* GetParameterPlug(int n) const;
  void AddPlug(UPlug* p);
  int GetPlugCount() const { return static_cast<int>(plugs.size()); }
  void CreatePlugs(tw::IDspDocument* doc);
  void CreatePlugsFromDescriptions();
  void SetPlugDefaultsFromDocument();
  void CreatePlugVariables();
  void DeletePlugs();
  void DiscardConnectionEvents(connector* c);
  // Connects two plugs (inserting a summing module where a second source
  // reaches a single audio or MIDI input). Build thread.
  static connector* ConnectPlugs(UPlug* from, UPlug* to);

  // --- running ---
  int GetBlockPosition() const;
  void SetProcessFunction(process_func_ptr f) { process_function = f; }
  process_func_ptr GetProcessFunction() const { return process_function; }
  void QueueCallback(uint32_t time, ug_func f);
  // A program change at time (ticket: its place in the write timeline, 0
  // for one that has none).
  void QueueProgramChange(uint32_t time, int program, uint64_t ticket = 0);
  void SendNotification(int code, int value);
  void SleepIfIdle();
  void ProcessSleep(int start_pos, int sampleframes);
  void ProcessNothing(int /*start_pos*/, int /*sampleframes*/) {}
  void ResetHoldCount();
  // The application's queue of work for the GUI thread's idle pass (null
  // without an application).
  RefreshQueue* IdleQueue() const;
  void RequestGuiRefresh();
  // What the module took from MIDI that outlives its engine (a controller's
  // value, a pedal, a selected parameter number): the copy its document
  // object keeps from one engine to the next (IDspDocument::KeptState), so
  // a rebuilt engine (a host's suspend and resume, an edit) goes on from
  // there as a MIDI device would. The first engine's copy starts as `own`
  // holds it (the module's initial state); without a document object the
  // module keeps `own`. A voice's clones share the copy with their original
  // (they take the same MIDI). T is plain data. Build thread; the module
  // uses the copy on the audio thread.
  template <class T>
  T* KeptFromMidi(T& own) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= alignof(std::max_align_t));
    // The block comes with every byte zero, so `made` reads false until the
    // first engine has copied `own` in.
    struct Block {
      bool made;
      T value;
    };
    auto* block = static_cast<Block*>(KeptBlock(sizeof(Block)));
    if (!block) return &own;
    if (!block->made) {
      block->value = own;
      block->made = true;
    }
    return &block->value;
  }
  // "<module name> : <text>" to the application's message slots, shown at
  // idle. Audio thread safe: the name was kept when the module joined its
  // engine, the text is formed in a fixed buffer (cut at 511 bytes).
  void ReportMessage(const char* text);
  void ReportMessage(const std::string& text) { ReportMessage(text.c_str()); }
  // The module's title, or its class name without a document. Allocates.
  std::string GetModuleName() const;
  void KeepReportName();
  void TransmitPendingStatic();
  void PullInputStates();
  void UpdatePlugVariableFromEvent(ug_event* e);
  typedef void (ug_base::*plug_update_ptr)(ug_event*);
  // Handles every waiting event due at or before t, at t: first update
  // takes the new value of every plug-state event among them into its
  // plug's variable, then each is handled in order (a handler may queue
  // more, handled too when due). Audio thread.
  void HandleEventsDueAt(uint32_t t, plug_update_ptr update);
  void DropDuplicatePlugEvents(connector* c);
  ug_event* MakeEvent(uint32_t time, int32_t type, int32_t p1 = 0, intptr_t p2 = 0, int32_t p3 = 0,
                      ug_event_data* data = nullptr);

  // --- structure ---
  ug_base* GetOriginal();
  ug_container* GetParentContainer() const { return parent_container; }
  // The same container as what the module and its plugs need of it (null
  // before a container takes the module in). Defined beside ug_container,
  // the only place that knows a container is a ModuleParent, so this file
  // and UPlug need not include it.
  ModuleParent* GetModuleParent() const;
  Voice* GetVoice();
  void SetPolyphonic(bool on);
  bool IsPolyphonic() const { return (m_flags & UGF_POLYPHONIC) != 0; }
  bool IsSuspended() const { return (m_flags & UGF_SUSPENDED) != 0; }
  bool IsOpen() const { return (m_flags & UGF_OPEN) != 0; }
  void SetAudioMaster(TwAudioMaster* m);
  ug_base* GetFirstConnectedDestination();
  void ApplyPolyphonicMark();
  void InsertVoiceAdders();
  void CopyToClone(ug_base* clone);
  tw::IDspDocument* GetDocument() const { return m_document; }
  // Attaches the document twin; the name messages carry follows it.
  void SetDocument(tw::IDspDocument* d) {
    m_document = d;
    if (d) KeepReportName();
  }

  // --- sort (containers) ---
  void CheckFeedback(std::vector<ug_base*>& queue);
  void ResolveSortOrderFromInputs(std::vector<ug_base*>& queue);
  int32_t HighestDestinationOrder(bool* anyUnsorted);

  // --- shared tables ---
  void GetSharedLookup(const std::string& name, ULookup*& table, int32_t key);
  void GetSharedLookupInteger(const std::string& name, ULookup_Integer*& table, int32_t key);
  float* GetSincTable();

  int32_t m_voice_number = -1;
  std::vector<UPlug*> plugs;
  ug_container* parent_container = nullptr;  // set by the container that takes the module in
  ug_container* patch_control_container = nullptr;
  process_func_ptr process_function;
  ug_base* m_next_clone = nullptr;
  int32_t m_hold_count = 0;
  int32_t m_audio_in_count = 0;
  int32_t m_audio_out_count = 0;
  tw::IDspDocument* m_document = nullptr;
  // The document object's kept block of `bytes` (zeroed when made), null
  // without one.
  void* KeptBlock(size_t bytes);
  char m_report_name[64] = {};          // GetModuleName, kept at build time for ReportMessage
  int32_t m_engine_id = 0;              // index in the master's module table (0: none)
  ug_base* m_original = nullptr;        // the voice-0 module of a clone
  VoiceGroup* m_voice_group = nullptr;  // the group that computes this clone (null: runs alone)
  // For the process function being called: whether its run goes on from
  // the previous call across a cut the host's call made (no event
  // between), and whether the next call will go on from it. A module that
  // works once per call (a fade's start, a flush) does so only where
  // neither holds, so it sees the engine's pieces, not the host's calls.
  bool m_run_continues = false;
  bool m_run_continued = false;
  // A stretch of this module's run ended where only the host's call cut
  // the piece (set by RunPieces and VoiceGroup). Work the module leaves
  // there for the call that goes on (a level not yet added, a flush, a
  // choice of band) is owed to that sample: a run that goes on does it
  // itself; anything that reaches the module there first (an event, a
  // voice's Resume or Suspend) calls SettleHostCut, which does it as the
  // uncut run would have at the end of its call.
  bool m_host_cut_owed = false;
  uint32_t m_host_cut_clock = 0;  // the cut's sample
  void SettleHostCut() {
    if (m_host_cut_owed) {
      m_host_cut_owed = false;
      OnHostCutSettle();
    }
  }
  int32_t m_group_index = -1;  // this module's place among the group's members

  // The event loop of Process, shared by modules that process through
  // another call than their process function (add-on wrappers): run is
  // called for the stretches between events and read afresh before every
  // call (an event handler may switch it); before the events due at a
  // sample are handled, update takes the new value of every plug-state
  // event among them into its plug's variable. Audio thread.
  void RunPieces(int sampleframes, const process_func_ptr& run, plug_update_ptr update);

private:
  void BuildPlugsFromDocument(tw::IDspDocument* doc);
};

// True when the processor reports SSE (CPUID leaf 1, EDX bit 25).
bool CpuHasSse();

#define SET_PROCESS_FUNC(f) SetProcessFunction(static_cast<ug_base::process_func_ptr>(f))
#define UG_FUNC(f) static_cast<ug_func>(f)
