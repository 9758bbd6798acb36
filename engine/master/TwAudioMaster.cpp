#include "engine/master/TwAudioMaster.h"

#include <algorithm>
#include <cmath>

#include "engine/master/SampleClock.h"
#include "engine/graph/UPlug.h"
#include "engine/graph/ug_base.h"
#include "engine/graph/ug_container.h"
#include "base/Conversion.h"
#include "platform/classlib/CFile.h"
#include "platform/win/Clock.h"

namespace {
int g_block_size = 96;
}  // namespace

int32_t NotiMessageId() {
  static const int32_t id = FourCCFromBytes("noti");
  return id;
}

void ui_to_dsp_que::Notify() { m_master->OnUiQueueWrite(); }
void ui_to_dsp_que::OnFull() { m_master->ServiceOneMessage(); }

TwAudioMaster::TwAudioMaster(tw::IEngineApp* app)
    : m_ui_queue(std::make_unique<ui_to_dsp_que>(this, kUiQueueSize)), m_app(app), m_text_room(UPlug::kTextCapacity) {
  m_audio_master = this;
  m_block_size = g_block_size;
  m_time_info.tempo = 120.0;
  m_modules.reserve(4096);
  m_modules.push_back(nullptr);
}

tw::LookupTable* TwAudioMaster::GetLookupTable(const std::string& name, int32_t key, tw::LookupKind kind) {
  if (m_app)
    if (tw::LookupTable* t = m_app->GetLookupTable(name, key, kind)) return t;
  return m_own_tables.Get(name, key, kind);
}

TwAudioMaster::~TwAudioMaster() {
  m_running.store(false);
  m_handle_map.clear();
  // Modules still linked (a graph destroyed after its master) must not
  // reach back into this master, nor hand events back to its pool.
  for (ug_base* m : m_modules)
    if (m) {
      m->DeleteEvents();
      m->m_in_active = false;
      m->m_engine_id = 0;
      m->m_audio_master = nullptr;
    }
}

int TwAudioMaster::GetBlockSize() { return g_block_size; }

int TwAudioMaster::CalcBlockSize(int n) {
  if (n < 1) n = 1;
  if (n < 96) return n;
  const int q = n / 96;
  int c = n;
  for (int d = q; d >= 1; --d) {
    if (n % d == 0) {
      c = n / d;
      break;
    }
  }
  int limit = 192 - c;
  if (limit <= 30) limit = 30;
  const int m = n / limit;
  for (int b = q + 1; b < m; ++b) {
    if (n % b == 0) {
      c = n / b;
      break;
    }
  }
  return c;
}

void TwAudioMaster::SetBlockSize(int hostBlockSize) { g_block_size = CalcBlockSize(hostBlockSize); }

USampBlock* TwAudioMaster::GetSilentBlock() {
  // Made once per graph: modules keep pointers into it.
  if (!m_silent_block) m_silent_block = std::make_unique<USampBlock>(m_block_size);
  return m_silent_block.get();
}

int TwAudioMaster::Init(ug_container* top) {
  m_clock = 0;
  m_block_start_clock = 0;
  m_piece_end_clock = 0;
  m_host_block_start_clock = 0;
  m_current_module = nullptr;
  m_handling = nullptr;
  m_walk_next = nullptr;
  m_active_head = nullptr;
  m_stop_requested.store(false);
  m_ui_pending.store(false);
  m_stop_flag.store(false);
  m_audio_master = this;
  GetSilentBlock();
  if (top) {
    // Every plug may have a state change in flight at once (all of them do
    // at the start): a large graph, such as a container of 200 voices,
    // gets the events for it before audio starts.
    // The host's MIDI of one call (HostEventCapacity) waits as events at the
    // MIDI inputs it reaches, all of it at once where it is given at one
    // sample: the pool holds a call's worth for each of up to eight of
    // them; a graph that feeds more at once is told by the overflow report.
    std::vector<ug_base*> modules;
    top->CollectModules(modules);
    size_t plugs = 0, midiInputs = 0;
    for (ug_base* m : modules) {
      plugs += static_cast<size_t>(m->GetPlugCount());
      for (const UPlug* p : m->plugs)
        if (p && p->DataType == DT_MIDI && p->IsInput() && p->IsConnected()) ++midiInputs;
    }
    const size_t hostMidi = m_host_event_capacity * std::min<size_t>(midiInputs, 8);
    m_event_pool.Reserve(static_cast<int>(std::min<size_t>(EventPool::kDefaultSize + 4 * plugs + hostMidi, 1 << 22)));
    m_text_holders.store(CountTextHolders(), std::memory_order_relaxed);
    top->SetAudioMaster(this);
    top->Open();
    RankSenders(modules);
  }
  return 0;
}

void TwAudioMaster::RankSenders(std::vector<ug_base*> modules) {
  // The order of the walk (descending sort order), then the order the
  // graph was built in: both come from the project alone.
  std::stable_sort(modules.begin(), modules.end(), [](const ug_base* a, const ug_base* b) {
    return a->m_sort_order != b->m_sort_order ? a->m_sort_order > b->m_sort_order : a->m_engine_id < b->m_engine_id;
  });
  uint32_t rank = 0;
  for (ug_base* m : modules) m->m_send_rank = ++rank;
}

namespace {
// Marks the master inside its audio callback for the scope's life.
struct CallbackScope {
  std::atomic<bool>& flag;
  const bool was;
  explicit CallbackScope(std::atomic<bool>& f) : flag(f), was(f.exchange(true, std::memory_order_relaxed)) {}
  ~CallbackScope() { flag.store(was, std::memory_order_relaxed); }
};
}  // namespace

void TwAudioMaster::ProcessSamples(int n) {
  if (n <= 0) return;
  CallbackScope scope(m_in_callback);
  if (m_stop_requested.load(std::memory_order_relaxed) || m_stop_flag.load(std::memory_order_relaxed)) {
    m_running.store(false);
    return;
  }
  m_ui_pending.store(false);
  if (!m_ui_queue->IsEmpty()) ServiceUiQueue();
  for (int i = 0; i < m_host_midi_tap_count; ++i) m_host_midi_taps[i]->OnCallStart();

  const uint32_t blockSize = static_cast<uint32_t>(m_block_size);
  m_host_block_start_clock = m_clock;
  uint32_t nextBoundary = m_block_start_clock + blockSize;
  bool first = true;
  while (n > 0) {
    uint32_t length = nextBoundary - m_clock;
    if (length == 0) {
      m_block_start_clock = nextBoundary;
      nextBoundary += blockSize;
      length = blockSize;
    }
    m_piece_start_host_cut = first && m_clock != m_block_start_clock;
    first = false;
    if (length > static_cast<uint32_t>(n)) length = static_cast<uint32_t>(n);
    m_piece_end_clock = m_clock + length;
    m_piece_end_host_cut = m_piece_end_clock != nextBoundary;
    EventProcessor* m = m_active_head;
    while (m) {
      m_current_module = m;
      m_walk_next = m->m_next_active;
      if (!m_started_late) {
        m->Process(static_cast<int>(length));
      } else {
        // A module that starts later in the piece (woken by a note inside
        // it) runs from its own clock to the piece's end.
        const int32_t late = tw::ClockDiff(m->m_clock, m_clock);
        const int32_t run = late > 0 ? static_cast<int32_t>(length) - late : static_cast<int32_t>(length);
        if (run > 0) m->Process(run);
      }
      m = m_walk_next;
    }
    m_current_module = nullptr;
    m_walk_next = nullptr;
    m_piece_start_host_cut = m_piece_end_host_cut = m_started_late = false;
    m_clock += length;
    n -= static_cast<int>(length);
  }
  // Events lost to a full pool are told once per engine; the text goes
  // into the application's fixed message slots and is shown at idle.
  if (!m_overflow_reported && m_event_pool.Overflows() > 0) {
    m_overflow_reported = true;
    PostMessageBox("Too many events at once: some notes or control changes were dropped.");
  }
}

namespace {
// The plugs whose variable is a text of their own (a multi-input's belongs
// to its module's input array).
template <class F>
void ForEachTextHolder(const std::vector<ug_base*>& modules, size_t count, F&& f) {
  for (size_t i = 0; i < count && i < modules.size(); ++i) {
    const ug_base* m = modules[i];
    if (!m) continue;
    for (UPlug* p : m->plugs)
      if (p && p->DataType == DT_TEXT && p->io_variable && !(p->flags & PF_MULTI_INPUT)) f(p->TextValue());
  }
}
}  // namespace

size_t TwAudioMaster::CountTextHolders() const {
  size_t n = 0;
  ForEachTextHolder(m_modules, m_modules.size(), [&n](std::string&) { ++n; });
  return n;
}

std::unique_ptr<tw::TextBlock> TwAudioMaster::MakeTextBlock(std::string text, size_t ownHolders) {
  const size_t room = TextRoom();
  size_t spares = 0;
  size_t grownRoom = room;
  if (text.size() > room) {
    // Every holder may need one; a few more for modules added since they
    // were counted (the count the receiver found last comes back here).
    spares = m_text_holders.load(std::memory_order_relaxed) + ownHolders + 8;
    // Room to spare, so that a text growing a little at a time does not
    // make a new set for every change.
    grownRoom = std::max(text.size() + text.size() / 2, 2 * room);
  } else if (text.size() > UPlug::kTextCapacity) {
    // The graph has room; the receiver's own texts may not (every holder
    // starts with the plugs' capacity).
    spares = ownHolders;
  }
  return std::make_unique<tw::TextBlock>(std::move(text), spares, grownRoom);
}

bool TwAudioMaster::MakeTextRoom(tw::TextBlock& block) {
  if (block.text.size() <= TextRoom()) return true;
  size_t holders = 0;
  bool grown = true;
  ForEachTextHolder(m_modules, m_modules.size(), [&](std::string& holder) {
    ++holders;
    if (!block.Grow(holder)) grown = false;
  });
  m_text_holders.store(holders, std::memory_order_relaxed);
  if (grown) m_text_room.store(block.Room(), std::memory_order_release);
  return grown;
}

void TwAudioMaster::InsertActive(EventProcessor* m) {
  if (m->m_in_active) return;
  const int32_t s = m->m_sort_order;
  EventProcessor* prev = nullptr;
  EventProcessor* cur = m_active_head;
  while (cur && cur->m_sort_order >= s) {
    prev = cur;
    cur = cur->m_next_active;
  }
  m->m_prev_active = prev;
  m->m_next_active = cur;
  if (prev)
    prev->m_next_active = m;
  else
    m_active_head = m;
  if (cur) cur->m_prev_active = m;
  m->m_in_active = true;

  if (m_current_module && s > m_current_module->m_sort_order) {
    m->SetClock(m_piece_end_clock);
  } else {
    // A start time inside the piece (StartClockScope) holds the module
    // until then; the walk gives it only the rest of the piece.
    const bool later = m_has_start_clock && tw::ClockBefore(m_clock, m_start_clock) &&
                       tw::ClockBefore(m_start_clock, m_piece_end_clock);
    m->SetClock(later ? m_start_clock : m_clock);
    m_started_late = m_started_late || later;
    // Inserted just ahead of the walk's next module: it runs in this piece.
    if (m_current_module && cur == m_walk_next) m_walk_next = m;
  }
}

TwAudioMaster::StartClockScope::StartClockScope(TwAudioMaster* master, uint32_t time)
    : m_master(master), m_had(master && master->m_has_start_clock), m_was(master ? master->m_start_clock : 0) {
  if (!m_master) return;
  m_master->m_has_start_clock = true;
  m_master->m_start_clock = time;
}

TwAudioMaster::StartClockScope::~StartClockScope() {
  if (!m_master) return;
  m_master->m_has_start_clock = m_had;
  m_master->m_start_clock = m_was;
}

void TwAudioMaster::RemoveActive(EventProcessor* m) {
  if (!m->m_in_active) return;
  if (m == m_walk_next) m_walk_next = m->m_next_active;
  if (m->m_prev_active)
    m->m_prev_active->m_next_active = m->m_next_active;
  else
    m_active_head = m->m_next_active;
  if (m->m_next_active) m->m_next_active->m_prev_active = m->m_prev_active;
  m->m_prev_active = nullptr;
  m->m_in_active = false;
  // The module keeps its own next link.
}

void TwAudioMaster::WakeModule(EventProcessor* m) {
  if (m->sleeping && !(m->m_flags & UGF_SUSPENDED)) InsertActive(m);
}

int TwAudioMaster::ActiveCount() const {
  int n = 0;
  for (EventProcessor* m = m_active_head; m; m = m->m_next_active) ++n;
  return n;
}

int32_t TwAudioMaster::RegisterModule(ug_base* m) {
  m_modules.push_back(m);
  return static_cast<int32_t>(m_modules.size() - 1);
}

void TwAudioMaster::ForgetModule(ug_base* m) {
  if (m->m_engine_id > 0 && m->m_engine_id < static_cast<int32_t>(m_modules.size()) && m_modules[m->m_engine_id] == m)
    m_modules[m->m_engine_id] = nullptr;
  for (auto it = m_handle_map.begin(); it != m_handle_map.end();) {
    if (it->second == static_cast<dsp_msg_target*>(m))
      it = m_handle_map.erase(it);
    else
      ++it;
  }
}

ug_base* TwAudioMaster::ModuleById(int32_t id) const {
  if (id <= 0 || id >= static_cast<int32_t>(m_modules.size())) return nullptr;
  return m_modules[id];
}

void TwAudioMaster::RegisterMessageTarget(dsp_msg_target* t, int32_t handle) {
  t->m_handle = handle;
  m_handle_map.emplace(handle, t);  // a handle already present keeps its first target
}

dsp_msg_target* TwAudioMaster::FindMessageTarget(int32_t handle) const {
  auto it = m_handle_map.find(handle);
  return it == m_handle_map.end() ? nullptr : it->second;
}

void TwAudioMaster::ApplyHostValue(int32_t handle, float normalized, uint64_t ticket, int32_t slot) {
  dsp_msg_target* t = FindMessageTarget(handle);
  if (!t) return;
  CallbackScope scope(m_in_callback);
  t->SetValueFromHost(normalized, ticket, slot);
}

void TwAudioMaster::DispatchMessage(my_input_stream& strm) {
  const int32_t handle = strm.ReadInt32();
  if (handle == kEngineHandle) {
    // Notifications of modules that have no handle of their own.
    if (strm.ReadInt32() == NotiMessageId()) OnNotificationMessage(strm);
    return;
  }
  if (dsp_msg_target* t = FindMessageTarget(handle)) {
    const int32_t id = strm.ReadInt32();
    t->OnMessage(id, strm);
  }
}

void TwAudioMaster::ServiceUiQueue() {
  if (m_servicing) return;  // a handler that writes the queue: the loop below picks it up
  m_servicing = true;
  const uint8_t* body;
  int length;
  while (m_ui_queue->ReadMessage(body, length)) {
    my_msg_que_input_stream strm(body, length);
    DispatchMessage(strm);  // whatever the target leaves unread is skipped
  }
  m_servicing = false;
}

void TwAudioMaster::OnUiQueueWrite() {
  if (m_running.load()) {
    // While the engine runs, only the audio thread handles UI messages.
    m_ui_pending.store(true);
  } else {
    ServiceUiQueue();
  }
}

void TwAudioMaster::ServiceOneMessage() {
  // The writer found the queue full. While the engine runs the message is
  // dropped whole by the queue; a stopped engine lets the writer's thread
  // handle one waiting message to make room.
  m_defer_ui.store(false);
  if (m_running.load() || m_servicing) return;
  m_servicing = true;
  const uint8_t* body;
  int length;
  if (m_ui_queue->ReadMessage(body, length)) {
    my_msg_que_input_stream strm(body, length);
    DispatchMessage(strm);
  }
  m_servicing = false;
}

bool TwAudioMaster::WriteUiQueue(int length, const void* bytes) {
  if (length < 8 || !bytes) return false;  // a message holds at least handle and id
  m_ui_queue->BeginMessage();
  m_ui_queue->Put(bytes, length);
  return m_ui_queue->Commit();
}

void TwAudioMaster::SendNotification(ug_base* m, int32_t code, int32_t value) {
  my_msg_que_output_stream s(m_ui_queue.get(), m->m_handle ? m->m_handle : kEngineHandle, NotiMessageId());
  s.WriteInt32(static_cast<int32_t>(platform::TickCountMs()));
  s.WriteInt32(0);
  s.WriteInt32(m->m_engine_id);
  s.WriteInt32(code);
  s.WriteInt32(value);
  s.Send();
}

void TwAudioMaster::OnNotificationMessage(my_input_stream& strm) {
  strm.ReadInt32();  // time (not used)
  strm.ReadInt32();  // reserved
  const int32_t id = strm.ReadInt32();
  const int32_t code = strm.ReadInt32();
  const int32_t value = strm.ReadInt32();
  ug_base* m = ModuleById(id);
  if (!m) return;
  if (!m_running.load() || m->TakesNotificationAtOnce(code)) {
    m->HandleNotification(code, value);
  } else {
    m->AddEvent(NewEvent(&m_event_pool, m_clock, UET_UI_NOTIFY, code, 0, value), true);
  }
}

bool TwAudioMaster::AddHostMidiTap(tw::IHostMidiTap* tap) {
  for (int i = 0; i < m_host_midi_tap_count; ++i)
    if (m_host_midi_taps[i] == tap) return true;
  if (m_host_midi_tap_count == kMaxHostMidiTaps) return false;
  m_host_midi_taps[m_host_midi_tap_count++] = tap;
  return true;
}

void TwAudioMaster::RemoveHostMidiTap(tw::IHostMidiTap* tap) {
  for (int i = 0; i < m_host_midi_tap_count; ++i) {
    if (m_host_midi_taps[i] != tap) continue;
    m_host_midi_taps[i] = m_host_midi_taps[--m_host_midi_tap_count];
    m_host_midi_taps[m_host_midi_tap_count] = nullptr;
    return;
  }
}

void TwAudioMaster::RequestStop() { m_stop_requested.store(true); }

const tw::EngineTimeInfo* TwAudioMaster::GetTimeInfo(int32_t filter) {
  if (!m_app) return nullptr;
  tw::EngineTimeInfo host;
  if (!m_app->GetHostTimeInfo(filter | tw::EngineTimeInfo::kPpqPosValid | tw::EngineTimeInfo::kBarsValid, host))
    return nullptr;
  m_time_info = host;
  const double g = static_cast<double>(static_cast<uint32_t>(m_clock - m_host_block_start_clock));
  m_time_info.samplePos = host.samplePos + g;
  double rate = m_sample_rate > 0.0f ? m_sample_rate : host.sampleRate;
  const bool ppqValid = (host.flags & tw::EngineTimeInfo::kPpqPosValid) != 0;
  if (ppqValid && host.tempo > 0.0 && rate > 0.0 && std::isfinite(host.tempo)) {
    const double k = host.tempo * 24.0 / (rate * 60.0);  // MIDI clocks per sample
    const double p = host.ppqPos * 24.0 + k * g;
    m_time_info.ppqPos = p / 24.0;
    m_time_info.samplesToNextClock = static_cast<int32_t>(std::trunc((std::floor(p) - p) / k));
    // The host's bar start stays: a bar does not start at every quarter.
  }
  return &m_time_info;
}

intptr_t TwAudioMaster::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  return m_app ? m_app->CallHost(opcode, index, value, ptr, opt) : 0;
}

void TwAudioMaster::PostMessageBox(const char* text) {
  if (m_app) m_app->PostMessageBox(text);
}

bool TwAudioMaster::OpenFile(CFile& file, const std::string& name, const std::string& defaultExtension,
                             unsigned openFlags) {
  const std::string path = m_app ? m_app->MakeFullPath(name, defaultExtension) : name;
  return file.Open(path.c_str(), openFlags, nullptr);
}
