// TwAudioMaster: the scheduler of one running DSP graph.
//
// The plug-in's processReplacing calls ProcessSamples once per host block on
// the host's audio thread. The master cuts the host block into pieces that
// end at every multiple of the engine block size on its 32-bit sample clock
// and at the end of the host block, and runs every module of its active
// list (a linked list in descending sort order) for each piece. Sleeping
// and suspended modules are not in the list and cost nothing.
//
// Messages from the GUI thread arrive through the UI-to-DSP queue. While the
// engine runs they are handled on the audio thread at the next block start;
// while it is stopped the writer's thread handles them at once. A message
// names its target by an int32 handle looked up in the handle map; "noti"
// notifications name their module by the module's id in the master's module
// table, never by an address.
//
// Host parameter values that the host set off the GUI thread wait in the
// plug-in object's parameter table; at a block start, before ProcessSamples,
// the plug-in object hands each to ApplyHostValue, which passes it to the
// DSP object registered under the parameter's handle (a patch parameter's
// DSP twin, a panel control's module).
//
// Real-time: ProcessSamples takes no lock, makes no heap call in normal
// operation (events come from the master's pool) and never waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/master/EngineApp.h"
#include "engine/graph/EventProcessor.h"
#include "engine/master/HandOver.h"
#include "engine/master/lock_free_fifo.h"
#include "engine/master/SampleClock.h"
#include "engine/master/SampleRateRange.h"
#include "engine/midi/TimedMidiQueue.h"

class ug_base;
class ug_container;
class dsp_msg_target;
class TwAudioMaster;
class USampBlock;
class CFile;

namespace tw {
// A receiver of the host's MIDI messages (see TwAudioMaster::AddHostMidiTap).
class IHostMidiTap {
public:
  // Audio thread, before the block that holds the message is processed.
  virtual void OnHostMidi(uint32_t time, int32_t message) = 0;
  // Audio thread, as each process call starts, after the document's
  // messages were taken and before any module runs.
  virtual void OnCallStart() {}

protected:
  ~IHostMidiTap() = default;
};
}  // namespace tw

// The message id of a "noti" notification (four-character code).
int32_t NotiMessageId();

class ui_to_dsp_que : public lock_free_fifo {
public:
  ui_to_dsp_que(TwAudioMaster* master, int size) : lock_free_fifo(size, true), m_master(master) {}
  void Notify() override;
  void OnFull() override;

private:
  TwAudioMaster* m_master;
};

class TwAudioMaster : public EventProcessor {
public:
  static constexpr int kUiQueueSize = 4096;
  // The sample rate a master starts with, until its application sets the
  // host's.
  static constexpr float kDefaultSampleRate = 44100.0f;
  // The handle under which modules without a handle of their own (service
  // modules the engine inserts) receive notifications.
  static constexpr int32_t kEngineHandle = -1;

  explicit TwAudioMaster(tw::IEngineApp* app);
  ~TwAudioMaster() override;

  // The process-wide default block size a new master starts with. A master
  // keeps its own block size and rate (SetEngineBlockSize,
  // SetEngineSampleRate), so two plug-in instances at different host block
  // sizes or rates never share them.
  static int GetBlockSize();
  static void SetBlockSize(int hostBlockSize);
  static int CalcBlockSize(int hostBlockSize);

  // This master's engine block size (from the host block size, as
  // CalcBlockSize cuts it) and sample rate. Set before the graph is built:
  // the graph's buffers are sized with it. A rate outside
  // tw::SampleRateRange is refused (false) and the master keeps the rate
  // it had, so SampleRate() always lies inside the range.
  int BlockSize() const { return m_block_size; }
  float SampleRate() const { return m_sample_rate; }
  void SetEngineBlockSize(int hostBlockSize) {
    m_block_size = CalcBlockSize(hostBlockSize);
    m_host_event_capacity = tw::HostEventCapacity(hostBlockSize);
  }
  // The host MIDI events one process call may bring (tw::HostEventCapacity
  // of the host's block size): every queue of host MIDI holds as many, and
  // the event pool has as many for each MIDI input they may reach.
  size_t HostEventCapacity() const { return m_host_event_capacity; }
  bool SetEngineSampleRate(float rate) {
    if (!tw::SampleRateRange::Holds(rate)) return false;
    m_sample_rate = rate;
    return true;
  }

  // Opens the graph and ranks its modules as senders of events
  // (EventProcessor::TakenBefore).
  int Init(ug_container* top);
  void ProcessSamples(int sampleframes);
  // True while ProcessSamples runs: a module asked for a service that needs
  // the heap or a file answers from what it prepared instead.
  bool InAudioCallback() const { return m_in_callback.load(std::memory_order_relaxed); }

  // Active list. A module inserted during the walk starts at the piece's
  // start, or at the piece's end when the walk has passed it; inside a
  // StartClockScope it starts at the scope's time instead when that lies
  // within the piece, so a voice woken by a note runs from the note's
  // sample whatever the host's calls made of the piece.
  void InsertActive(EventProcessor* m);
  void RemoveActive(EventProcessor* m);
  void WakeModule(EventProcessor* m);
  EventProcessor* ActiveHead() const { return m_active_head; }
  int ActiveCount() const;

  // Modules known to the master (ids for "noti" and the like).
  int32_t RegisterModule(ug_base* m);
  void ForgetModule(ug_base* m);
  ug_base* ModuleById(int32_t id) const;

  // Messages.
  void RegisterMessageTarget(dsp_msg_target* t, int32_t handle);
  dsp_msg_target* FindMessageTarget(int32_t handle) const;
  // Hands a host parameter's value to the target registered under handle
  // (dsp_msg_target::SetValueFromHost); an unknown handle is ignored. Audio
  // thread, at a block start before ProcessSamples: the target sees the
  // master inside its audio callback, as during the block.
  void ApplyHostValue(int32_t handle, float normalized, uint64_t ticket, int32_t slot);
  void DispatchMessage(my_input_stream& strm);
  void ServiceUiQueue();
  void OnUiQueueWrite();
  void ServiceOneMessage();
  bool WriteUiQueue(int length, const void* bytes);
  void SendNotification(ug_base* m, int32_t code, int32_t value);
  void OnNotificationMessage(my_input_stream& strm);
  lock_free_fifo* GetUiQueue() { return m_ui_queue.get(); }
  // Blocks prepared by the GUI side for this graph's DSP objects
  // (HandOver.h); what came back is freed at the application's idle.
  tw::HandOver& GetHandOver() { return m_hand_over; }

  // Long texts. Every text holder of the graph (the variables of the text
  // plugs) has room for TextRoom characters (at first UPlug::kTextCapacity);
  // a text that fits is copied along without a heap call. A longer one
  // travels in a TextBlock (MakeTextBlock, not on the audio thread) with a
  // spare for every holder, and the receiver grows them all before the
  // text goes on (MakeTextRoom, audio thread, no heap call). Receivers with
  // texts of their own grow them from the same block.
  size_t TextRoom() const { return m_text_room.load(std::memory_order_acquire); }
  // ownHolders: texts of the receiver itself that the block must grow too.
  std::unique_ptr<tw::TextBlock> MakeTextBlock(std::string text, size_t ownHolders);
  // Returns false when spares ran short (some holder kept less room).
  bool MakeTextRoom(tw::TextBlock& block);
  // The text holders of the modules known to this master. Build time.
  size_t CountTextHolders() const;

  void RequestStop();
  void EnableUiDeferral() { m_defer_ui.store(true); }
  void SetRunning(bool r) { m_running.store(r); }
  bool IsRunning() const { return m_running.load(); }
  void SetStopFlag() { m_stop_flag.store(true); }
  bool StopRequested() const { return m_stop_requested.load(); }
  int ThreadMain(ug_container*) { return 0; }

  // Modules that take the host's MIDI besides the VST input module ("MIDI
  // In"). They add and remove themselves while no block runs (Open and
  // Close); at most kMaxHostMidiTaps, further ones are refused (false).
  static constexpr int kMaxHostMidiTaps = 32;
  bool AddHostMidiTap(tw::IHostMidiTap* tap);
  void RemoveHostMidiTap(tw::IHostMidiTap* tap);
  // Hands one host MIDI message to every tap. Audio thread.
  void SendHostMidiToTaps(uint32_t time, int32_t message) {
    for (int i = 0; i < m_host_midi_tap_count; ++i) m_host_midi_taps[i]->OnHostMidi(time, message);
  }

  const tw::EngineTimeInfo* GetTimeInfo(int32_t filter);
  intptr_t CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
  void PostMessageBox(const char* text);
  // Completes the name to a full path and opens the file with the flags;
  // false when the open fails. Not for the audio thread.
  bool OpenFile(CFile& file, const std::string& name, const std::string& defaultExtension, unsigned openFlags);
  tw::IEngineApp* GetApp() const { return m_app; }
  // The shared table of this name: the application's, or, for a master
  // that runs without an application (or one that keeps none), the
  // master's own. Build or open time.
  tw::LookupTable* GetLookupTable(const std::string& name, int32_t key, tw::LookupKind kind);
  EventPool* GetEventPool() { return &m_event_pool; }
  // A block of silence that unconnected audio inputs read.
  USampBlock* GetSilentBlock();

  // While one lives, modules the master inserts into the active list start
  // at `time` (see InsertActive). Audio thread.
  class StartClockScope {
  public:
    StartClockScope(TwAudioMaster* master, uint32_t time);
    ~StartClockScope();
    StartClockScope(const StartClockScope&) = delete;
    StartClockScope& operator=(const StartClockScope&) = delete;

  private:
    TwAudioMaster* m_master;
    bool m_had;
    uint32_t m_was;
  };

  // Where the current piece begins or ends only because the host's call
  // does (inside an engine block). A module whose run meets such a cut goes
  // on as though the block were not cut there (ug_base::RunContinues), so
  // how the host cuts its blocks changes nothing.
  bool PieceStartIsHostCut() const { return m_piece_start_host_cut; }
  bool PieceEndIsHostCut() const { return m_piece_end_host_cut; }

  // The sample at which a change that every module must take at the same
  // sample (a program change) takes effect: between calls the master's
  // clock; during the walk, where modules before the running one have done
  // the piece already, the end of the engine block, which the host's calls
  // do not move.
  uint32_t CommonChangeClock() const {
    return m_current_module ? m_block_start_clock + static_cast<uint32_t>(m_block_size) : m_clock;
  }

  // The first sample of the engine block that holds sample t: blocks follow
  // one another from the current one's start, also across the clock's wrap.
  uint32_t BlockStartOf(uint32_t t) const {
    const int64_t n = m_block_size;
    const int64_t d = tw::ClockDiff(t, m_block_start_clock);
    if (d >= 0 && d < n) return m_block_start_clock;  // the block under way: no division
    const int64_t blocks = d >= 0 ? d / n : -((n - 1 - d) / n);
    return m_block_start_clock + static_cast<uint32_t>(blocks * n);
  }

  uint32_t m_block_start_clock = 0;
  uint32_t m_piece_end_clock = 0;
  uint32_t m_host_block_start_clock = 0;
  EventProcessor* m_current_module = nullptr;
  // The module whose event handler runs now (ug_base::HandleEventsDueAt),
  // else null: what it sends counts as sent by it, in the engine block of
  // the handled event's sample.
  const EventProcessor* m_handling = nullptr;

private:
  static void RankSenders(std::vector<ug_base*> modules);
  tw::IHostMidiTap* m_host_midi_taps[kMaxHostMidiTaps] = {};
  int m_host_midi_tap_count = 0;
  std::atomic<bool> m_stop_requested{false};
  std::atomic<bool> m_ui_pending{false};
  std::atomic<bool> m_stop_flag{false};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_in_callback{false};
  std::atomic<bool> m_defer_ui{false};
  bool m_servicing = false;
  bool m_overflow_reported = false;
  bool m_has_start_clock = false;  // a StartClockScope lives
  bool m_piece_start_host_cut = false;
  bool m_piece_end_host_cut = false;
  bool m_started_late = false;  // a module of this piece starts after its start
  uint32_t m_start_clock = 0;
  int m_block_size = 96;
  size_t m_host_event_capacity = tw::kHostEventFloor;
  float m_sample_rate = kDefaultSampleRate;
  std::unique_ptr<ui_to_dsp_que> m_ui_queue;
  EventProcessor* m_active_head = nullptr;
  EventProcessor* m_walk_next = nullptr;
  tw::IEngineApp* m_app;
  tw::LookupTableStore m_own_tables;
  tw::EngineTimeInfo m_time_info;
  std::map<int32_t, dsp_msg_target*> m_handle_map;
  std::vector<ug_base*> m_modules;  // index = module id; 0 unused
  EventPool m_event_pool;
  std::unique_ptr<USampBlock> m_silent_block;
  tw::HandOver m_hand_over;
  std::atomic<size_t> m_text_room;
  std::atomic<size_t> m_text_holders{0};
};
