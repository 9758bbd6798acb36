#include "engine/addon/ug_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/graph/LookupTable.h"
#include "engine/midi/MidiEvent.h"
#include "engine/master/SampleClock.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/addon/AddOnHost.h"
#include "base/Conversion.h"
#include "engine/master/lock_free_fifo.h"
#include "platform/classlib/Text.h"
#include "platform/win/Resources.h"

namespace {

// A module that answers pin properties for ever is cut off here.
constexpr int kMaxPins = 4096;
// Placeholder plugs of a wrapper without a part.
constexpr int kPlaceholderPins = 20;
// Text buffers are reserved this large at build time, so ordinary texts
// never reach the heap on the audio thread.
constexpr size_t kTextReserve = 256;
// Longest "sdk" message body a wrapper takes: a message never exceeds the
// UI-to-DSP queue.
constexpr int kMaxSdkBytes = TwAudioMaster::kUiQueueSize;
// Longest UTF-16 name read from a part.
constexpr size_t kMaxWideName = 32768;

// The SDK 1 wrapper whose part main is making, per thread: voices added
// on one plug-in instance's audio thread and a graph built on another
// instance's GUI thread may both be inside a main at once.
thread_local ug_plugin* g_creating = nullptr;

tw::IAddOnHostApp* AddOnApp(TwAudioMaster* master) {
  return master ? dynamic_cast<tw::IAddOnHostApp*>(master->GetApp()) : nullptr;
}

// A stored file name completed by the application (default folder and
// extension). Allocates.
std::string FullPath(TwAudioMaster* master, const std::string& name, const std::string& extension) {
  tw::IEngineApp* app = master ? master->GetApp() : nullptr;
  return app ? app->MakeFullPath(name, extension) : name;
}

int32_t ClampToInt32(intptr_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

namespace tw {

void SetWrapperBeingCreated(ug_plugin* wrapper) { g_creating = wrapper; }

}  // namespace tw

// --- construction ------------------------------------------------------------

ug_plugin::ug_plugin() = default;

ug_plugin::~ug_plugin() {
  // A part must not outlive its wrapper (nor the library behind it): a
  // wrapper destroyed without Close still ends its part.
  if (m_structure) ClosePart();
}

ug_base* ug_plugin::CreateObject() { return new ug_plugin; }

ug_base* ug_plugin::Create() { return new ug_plugin; }

bool ug_plugin::AttachSdk1(TWPluginStruct* s) {
  if (!s || s->magic != TW_DSP_MAGIC) return false;
  s->host_handle = static_cast<void*>(this);
  m_structure = s;
  m_dispatcher = s->dispatcher;
  m_process = s->process;
  return true;
}

intptr_t ug_plugin::Dispatch(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  if (!m_dispatcher || !m_structure) return 0;
  return m_dispatcher(m_structure, opcode, index, value, ptr, opt);
}

int32_t ug_plugin::GetSdkVersion() { return ClampToInt32(Dispatch(DSP_GET_SDK_VERSION)); }

ug_plugin::TextPin* ug_plugin::FindTextPin(int pinIndex) {
  for (TextPin& r : m_text_pins)
    if (r.pinIndex == pinIndex) return &r;
  return nullptr;
}

// --- plugs ---------------------------------------------------------------------

void ug_plugin::ListPlugs(std::vector<InterfaceObject>& list) {
  if (!m_structure) {
    for (int i = 0; i < kPlaceholderPins; ++i) {
      InterfaceObject io;
      io.direction = DR_CONTAINER_IO;
      io.datatype = DT_AUDIO;
      io.defaultText = "0";
      io.flags = 0x44;
      list.push_back(io);
    }
    return;
  }
  if (!m_dispatcher) return;
  for (int i = 0; i < kMaxPins; ++i) {
    TWPinProperties p;
    std::memset(&p, 0, sizeof p);
    if (!Dispatch(DSP_GET_PIN_PROPERTIES, i, 0, &p)) break;
    InterfaceObject io;
    io.direction = p.direction == TW_PIN_OUTPUT ? DR_OUT : DR_IN;
    io.datatype = p.datatype;
    io.name = p.name ? p.name : "";
    io.defaultText = p.default_value ? p.default_value : "";
    io.metaData = p.list_text ? p.list_text : "";
    io.flags = p.flags;
    switch (p.datatype) {
      case DT_AUDIO:
        // The plug owns (output) or refers to (input) the engine's buffer;
        // the module's float* receives its address at open.
        if (!(io.flags & IO_NO_POLYPHONY)) io.flags |= IO_PLAIN;
        io.samplePtr = static_cast<float**>(p.variable_address);
        break;
      case DT_TEXT: {
        // The host keeps the text; the module's char* points at it.
        TextPin* r = FindTextPin(i);
        if (!r) {
          m_text_pins.emplace_back();
          r = &m_text_pins.back();
          r->pinIndex = i;
          r->buffer.reserve(kTextReserve);
        }
        r->moduleVariable = static_cast<char**>(p.variable_address);
        r->extension = io.metaData;
        break;
      }
      case DT_MIDI:
        // The plug's own MIDI endpoint carries the connection.
        break;
      default: io.variable = p.variable_address; break;
    }
    list.push_back(io);
  }
}

void ug_plugin::AllocateAudioBuffers() {
  ug_base::AllocateAudioBuffers();
  for (int i = GetPlugCount() - 1; i >= 0; --i) {
    if (plugs[static_cast<size_t>(i)]->DataType != DT_TEXT || FindTextPin(i)) continue;
    TextPin r;
    r.pinIndex = i;
    r.buffer.reserve(kTextReserve);
    m_text_pins.push_back(std::move(r));
  }
  for (UPlug* p : plugs)
    if (p->DataType == DT_TEXT && p->io_variable) p->TextValue().reserve(kTextReserve);
}

void ug_plugin::SetRecordText(TextPin& record, const char* text, size_t length) {
  record.buffer.assign(text ? text : "", text ? length : 0);
  PointModuleAtBuffer(record);
}

void ug_plugin::PointModuleAtBuffer(TextPin& record) {
  char** target = record.moduleVariable ? record.moduleVariable : &record.ownVariable;
  *target = record.buffer.data();
}

UPlug* ug_plugin::PinPlug(intptr_t index) const {
  if (index < 0 || index >= static_cast<intptr_t>(plugs.size())) return nullptr;
  return plugs[static_cast<size_t>(index)];
}

// --- life cycle ----------------------------------------------------------------

int ug_plugin::Open() {
  ug_base::Open();
  // Text pins start with the text their plug holds now.
  for (TextPin& r : m_text_pins) {
    UPlug* p = PinPlug(r.pinIndex);
    if (p && p->DataType == DT_TEXT && p->io_variable) {
      SetRecordText(r, p->TextValue().data(), p->TextValue().size());
      r.resolvedFrom = p->TextValue();
      r.resolved = FullPath(m_audio_master, r.resolvedFrom, r.extension);
    } else {
      PointModuleAtBuffer(r);
    }
  }
  Dispatch(DSP_SET_SAMPLE_RATE, 0, 0, nullptr, EngineSampleRate());
  Dispatch(DSP_SET_BLOCK_SIZE, 0, EngineBlockSize());
  Dispatch(DSP_OPEN, 0, 1);
  return 0;
}

void ug_plugin::ClosePart() {
  // The module's text variables must not point into freed host buffers.
  for (TextPin& r : m_text_pins)
    if (r.moduleVariable && m_structure) *r.moduleVariable = nullptr;
  m_text_pins.clear();
  if (!m_structure) return;
  Dispatch(DSP_CLOSE);  // the module deletes itself
  m_structure = nullptr;
  m_dispatcher = nullptr;
  m_process = nullptr;
  if (m_type) m_type->OnPartClosed();
}

void ug_plugin::Close() {
  ClosePart();
  ug_base::Close();
}

void ug_plugin::Wake() {
  const bool wasSleeping = sleeping;
  ug_base::Wake();
  if (wasSleeping && !sleeping && !m_in_resume) Dispatch(DSP_RESUME);
}

void ug_plugin::Resume() {
  if (!IsSuspended()) {
    ug_base::Resume();
    return;
  }
  m_in_resume = true;
  ug_base::Resume();
  m_in_resume = false;
  if (!sleeping) Dispatch(DSP_RESUME);
}

bool ug_plugin::CanSleep() { return m_dispatcher && Dispatch(DSP_EVENTS_EMPTY) == 1; }

// --- events and processing -----------------------------------------------------

void ug_plugin::ToTwEvent(ug_event* e, TwEvent& out) {
  std::memset(&out, 0, sizeof out);
  out.time_stamp = static_cast<int32_t>(e->timeStamp);
  out.event_type = e->eventType;
  out.int_parm1 = e->parm1;
  out.int_parm2 = e->parm3;
  out.ptr_parm1 = e->parm2;
  switch (e->eventType) {
    case UET_STAT_CHANGE: {
      auto* c = reinterpret_cast<connector*>(e->parm2);
      UPlug* dest = c ? c->destination : nullptr;
      // A module hears at least "changed once": ST_STOP after open means
      // the value was set and stays.
      const int32_t state = std::max<int32_t>(e->parm1, ST_STATIC);
      out.int_parm1 = state;
      out.ptr_parm1 = -1;
      if (!dest) break;
      dest->m_state = static_cast<state_type>(state);
      out.ptr_parm1 = dest->GetIndex();
      UPlug* src = c->source;
      const bool srcHasValue = src && src->io_variable && src->DataType == dest->DataType;
      // Texts and doubles travel as the address of the source's value.
      if (dest->DataType == DT_TEXT)
        out.int_parm2 = reinterpret_cast<intptr_t>(srcHasValue ? src->TextValue().c_str() : "");
      else if (dest->DataType == DT_DOUBLE)
        out.int_parm2 = srcHasValue ? reinterpret_cast<intptr_t>(&src->DoubleValue()) : 0;
      break;
    }
    case UET_MIDI: {
      // The MIDI input index: MIDI inputs standing before the receiving plug.
      auto* in = reinterpret_cast<UPlug*>(e->parm2);
      int index = 0;
      for (UPlug* p : plugs) {
        if (p == in) break;
        if (p->DataType == DT_MIDI && p->IsInput()) ++index;
      }
      out.int_parm2 = index;
      break;
    }
    default: break;
  }
}

void ug_plugin::Process(int sampleframes) {
  const uint32_t end = m_clock + static_cast<uint32_t>(sampleframes);
  // Every event due in this piece goes to the part first; the part splits
  // its processing at their times.
  while (FirstEvent() && tw::ClockBefore(FirstEvent()->timeStamp, end)) {
    ug_event* e = TakeFirstEvent();
    if (e->eventType == UET_UI_NOTIFY) {
      ug_base::HandleEvent(e);  // the engine's own notification
    } else if (m_structure) {
      TwEvent te;
      ToTwEvent(e, te);
      // An event that waited while the part was suspended or asleep keeps
      // its own sample in the engine, but a first-generation part is
      // promised none dated before its clock: it takes it at its clock.
      if (tw::ClockBefore(e->timeStamp, m_clock)) te.time_stamp = static_cast<int32_t>(m_clock);
      Dispatch(DSP_ADD_EVENT, 0, 0, &te);
    }
    FreeEvent(e);
  }
  if (m_structure && m_process) {
    const int offset = GetBlockPosition();
    m_in_process = true;
    m_process_end = end;
    m_process(static_cast<TWPluginStruct*>(m_structure), offset, sampleframes);
    m_in_process = false;
  }
  m_clock = end;
}

void ug_plugin::OnUiMessage(int32_t id, my_input_stream& strm) {
  ug_base::OnUiMessage(id, strm);
  if (id != tw::AddOnSdkMessageId()) return;
  if (strm.Remaining() < 8) return;
  const int32_t messageId = strm.ReadInt32();
  const int32_t count = strm.ReadInt32();
  // The byte count must match what the message holds.
  if (count < 0 || count > strm.Remaining() || count > kMaxSdkBytes) return;
  char bytes[kMaxSdkBytes];
  if (count > 0) strm.Read(bytes, count);
  Dispatch(DSP_GUI_NOTIFY, count, messageId, bytes);
}

ug_base* ug_plugin::Clone(CUGLookupList& /*lookup*/) {
  if (!m_type) return nullptr;
  ug_base* clone = m_type->MakeDspModule();
  if (!clone) return nullptr;
  CopyToClone(clone);
  return clone;
}

// --- host callback -------------------------------------------------------------

intptr_t ug_plugin::HostCallback(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  switch (opcode) {
    case HOST_SET_PIN_STATUS: {
      UPlug* p = PinPlug(index);
      const auto time = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr));
      // Only outputs send, only known states, never into the past.
      if (p && p->Direction == DR_OUT && value >= ST_STOP && value <= ST_RUN && !tw::ClockBefore(time, m_clock))
        p->TransmitState(time, static_cast<state_type>(value));
      return 0;
    }
    case HOST_IS_PIN_CONNECTED: {
      UPlug* p = PinPlug(index);
      return p && p->IsActive() ? 1 : 0;
    }
    case HOST_SET_TEXT_PIN: {
      TextPin* r = FindTextPin(static_cast<int>(std::clamp<intptr_t>(index, -1, kMaxPins)));
      if (!r) return 0;
      const char* text = reinterpret_cast<const char*>(value);
      if (!text) text = "";
      UPlug* p = PinPlug(index);
      if (p && p->DataType == DT_TEXT && p->io_variable) p->TextValue() = text;
      SetRecordText(*r, text, std::strlen(text));
      return 0;
    }
    case HOST_GET_SAMPLE_CLOCK: return static_cast<int32_t>(m_clock);
    case HOST_SEND_MIDI: {
      UPlug* p = PinPlug(index);
      if (!p || p->DataType != DT_MIDI || p->Direction != DR_OUT || !p->io_variable) return 0;
      static_cast<midi_output*>(p->io_variable)
          ->Send(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr)), static_cast<int32_t>(value));
      p->WakeDestinations();
      return 0;
    }
    case HOST_GET_AUDIO_INPUT_COUNT: return m_audio_in_count;
    case HOST_GET_AUDIO_OUTPUT_COUNT: return m_audio_out_count;
    case HOST_GET_PIN_BUFFER: {
      UPlug* p = PinPlug(index);
      if (!p || p->DataType != DT_AUDIO) return 0;
      float* samples = p->GetSamplePtr();
      // An unconnected input reads silence, as its sample pointer does.
      if (!samples && p->IsInput() && m_audio_master) samples = m_audio_master->GetSilentBlock()->GetBlock();
      return reinterpret_cast<intptr_t>(samples);
    }
    case HOST_GET_BLOCK_START_CLOCK:
      return m_audio_master ? static_cast<int32_t>(m_audio_master->m_block_start_clock) : 0;
    case HOST_GET_TIME_INFO:
      return m_audio_master ? reinterpret_cast<intptr_t>(m_audio_master->GetTimeInfo(ClampToInt32(value))) : 0;
    case HOST_SLEEP: SleepIfIdle(); return 1;
    case HOST_GET_FIRST_CLONE:
    case HOST_GET_NEXT_CLONE: {
      if (!ptr) return 0;
      ug_base* m = opcode == HOST_GET_FIRST_CLONE ? GetOriginal() : m_next_clone;
      auto* w = dynamic_cast<ug_plugin*>(m);
      *static_cast<void**>(ptr) = w ? w->m_structure : nullptr;
      return 1;
    }
    case HOST_GET_PIN_COUNT: return GetPlugCount();
    case HOST_CALL_VST_HOST: {
      if (!ptr || !m_audio_master) return 0;
      const auto* call = static_cast<const TWVstHostCall*>(ptr);
      return m_audio_master->CallHost(call->opcode, call->index, call->value, call->ptr, call->opt);
    }
    case HOST_RESOLVE_FILENAME: return ResolveFileName(index, value, ptr);
    case HOST_SEND_GUI_MESSAGE: return SendGuiMessage(index, value, ptr);
    case HOST_GET_HANDLE: return m_handle;
    case HOST_ADD_EVENT: return AddEventFromPart(static_cast<const TwEvent*>(ptr));
    case HOST_GET_SHARED_TABLE: return GetSharedTable(index, value, ptr, opt);
    case HOST_SET_OUTPUT_TEXT: {
      UPlug* p = PinPlug(index);
      if (!p || !ptr || p->DataType != DT_TEXT || p->Direction != DR_OUT || !p->io_variable) return 0;
      p->TextValue() = static_cast<const char*>(ptr);
      p->TransmitState(m_clock, ST_STATIC);
      return 0;
    }
    case HOST_RESOLVE_FILENAME_W: return ResolveFileNameWide(index, value, ptr);
    case HOST_GET_HOST_VERSION: return TW_HOST_VERSION;
    default: return 0;
  }
}

intptr_t ug_plugin::AddEventFromPart(const TwEvent* event) {
  // A part may queue only its own calls: other types would be read as
  // engine references (connectors, plugs) when they come due.
  if (!event || !MayAddEventType(event->event_type)) return 0;
  if (m_in_process && tw::ClockBefore(static_cast<uint32_t>(event->time_stamp), m_process_end)) {
    TwEvent copy = *event;
    copy.next = nullptr;
    Dispatch(DSP_ADD_EVENT, 0, 0, &copy);
    return 0;
  }
  ug_event* e = MakeEvent(static_cast<uint32_t>(event->time_stamp), event->event_type, event->int_parm1,
                          event->ptr_parm1, static_cast<int32_t>(event->int_parm2));
  if (!e) return 0;
  AddEvent(e, true);
  return 0;
}

intptr_t ug_plugin::SendGuiMessage(intptr_t size, intptr_t id, void* bytes) {
  if (size < 0 || (size > 0 && !bytes)) return 0;
  tw::IAddOnHostApp* app = AddOnApp(m_audio_master);
  lock_free_fifo* queue = app ? app->GetDspToUiQueue() : nullptr;
  if (!queue || size > queue->Size()) return 0;
  my_msg_que_output_stream out(queue, m_handle, tw::AddOnSdkMessageId());
  out.WriteInt32(ClampToInt32(id));
  out.WriteInt32(static_cast<int32_t>(size));
  if (size > 0) out.Write(bytes, static_cast<int>(size));
  out.Send();  // a message that does not fit is dropped whole
  return 0;
}

bool ug_plugin::OnAudioThread() const { return m_audio_master && m_audio_master->InAudioCallback(); }

namespace {
// Copies at most size - 1 characters and always a terminator.
template <typename Char>
void CopyCut(const Char* text, size_t length, intptr_t size, void* buffer) {
  const size_t n = std::min<size_t>(length, static_cast<size_t>(std::min<intptr_t>(size, INT32_MAX)) - 1);
  auto* out = static_cast<Char*>(buffer);
  std::memcpy(out, text, n * sizeof(Char));
  out[n] = Char(0);
}
}  // namespace

intptr_t ug_plugin::GetSharedTable(intptr_t index, intptr_t count, void* name, float key) {
  auto** out = reinterpret_cast<float**>(index);
  if (!out) return 0;
  *out = nullptr;
  if (!name || count <= 0 || count > (1 << 24)) return 0;
  const int32_t intKey = std::isfinite(key) && std::fabs(key) < 2.0e9f ? static_cast<int32_t>(std::trunc(key)) : 0;
  for (const SharedTable& t : m_shared_tables)
    if (t.count == count && t.key == intKey && std::strcmp(t.name.c_str(), static_cast<const char*>(name)) == 0) {
      *out = t.data;
      return 1;
    }
  // A table never asked for off the audio thread: none (making one needs
  // the heap).
  if (OnAudioThread()) return 0;
  // One table per name and size: a request for another size gets a table
  // of its own, so entries handed out earlier are never freed or resized
  // while the engine runs.
  std::string tableName = std::string("addon:") + static_cast<const char*>(name) + "#" + std::to_string(count);
  ULookup* table = nullptr;
  GetSharedLookup(tableName, table, intKey);
  if (!table) return 0;
  if (!table->data || table->size != count) {
    table->SetSize(static_cast<int>(count));
    std::fill(table->data, table->data + count, 0.0f);
  }
  table->filled = true;
  *out = table->data;
  m_shared_tables.push_back({static_cast<const char*>(name), count, intKey, table->data});
  return 1;
}

intptr_t ug_plugin::ResolveFileName(intptr_t index, intptr_t size, void* buffer) {
  UPlug* p = PinPlug(index);
  if (!p || !buffer || size <= 0 || p->DataType != DT_TEXT || !p->io_variable) return 0;
  TextPin* r = FindTextPin(static_cast<int>(index));
  const std::string& text = p->TextValue();
  if (r && r->resolvedFrom == text) {
    CopyCut(r->resolved.data(), r->resolved.size(), size, buffer);
  } else if (OnAudioThread()) {
    // Changed while running: the name as the pin holds it.
    CopyCut(text.data(), text.size(), size, buffer);
  } else {
    const std::string full = FullPath(m_audio_master, text, r ? r->extension : std::string());
    if (r) {
      r->resolvedFrom = text;
      r->resolved = full;
    }
    CopyCut(full.data(), full.size(), size, buffer);
  }
  return 0;
}

intptr_t ug_plugin::ResolveFileNameWide(intptr_t index, intptr_t size, void* buffer) {
  if (!buffer || size <= 0) return 0;
  // A string-resource id, or the address of a name.
  const bool isId = static_cast<uintptr_t>(index) < 0x10000;
  std::u16string_view given;
  if (!isId) {
    const auto* wide = reinterpret_cast<const char16_t*>(index);
    size_t length = 0;
    while (length < kMaxWideName && wide[length]) ++length;
    given = std::u16string_view(wide, length);
  }
  for (const WideName& w : m_wide_names)
    if (isId ? w.resourceId == index : (w.resourceId == 0 && w.name == given)) {
      CopyCut(w.full.data(), w.full.size(), size, buffer);
      return 0;
    }
  if (OnAudioThread()) {
    // Never resolved before: the name as given (an id gives nothing).
    CopyCut(given.data(), given.size(), size, buffer);
    return 0;
  }
  std::string name;
  if (isId) {
    if (index > 0)
      if (auto s = platform::FindModuleString(static_cast<uint32_t>(index))) name = *s;
  } else {
    name = platform::Utf16ToCp1252(given);
  }
  const std::string full = FullPath(m_audio_master, name, GetFileExtension(CString(name)).str());
  // Kept for the audio thread; a part that names ever new files does not
  // grow the list without bound.
  constexpr size_t kKeptNames = 64;
  if (m_wide_names.size() >= kKeptNames) m_wide_names.erase(m_wide_names.begin());
  m_wide_names.push_back(
      {isId ? index : 0, isId ? std::u16string() : std::u16string(given), platform::Cp1252ToUtf16(full)});
  const std::u16string& wide = m_wide_names.back().full;
  CopyCut(wide.data(), wide.size(), size, buffer);
  return 0;
}

// --- ug_plugin2 ----------------------------------------------------------------

ug_plugin2::ug_plugin2() = default;

ug_base* ug_plugin2::Create() { return new ug_plugin2; }

bool ug_plugin2::AttachSdk2(TWPluginStruct2* s) {
  if (!s || s->magic != TW_DSP_MAGIC) return false;
  m_structure = s;
  m_object = s->object;
  m_dispatcher = s->dispatcher;
  m_sub_process = s->sub_process;
  m_event_function = s->event_function;
  return true;
}

void ug_plugin2::CallSubProcess(int offset, int count) {
  if (m_structure && m_sub_process) m_sub_process(m_object, offset, count);
}

void ug_plugin2::Process(int sampleframes) {
  // The engine's event loop with the module's current sub-process between
  // events and text plugs taken into the host buffers the module reads.
  RunPieces(sampleframes, m_run_sub_process, static_cast<plug_update_ptr>(&ug_plugin2::UpdatePlugVariableFromEvent2));
}

void ug_plugin2::HandleEvent(ug_event* e) {
  if (e->eventType == UET_UI_NOTIFY) {
    ug_base::HandleEvent(e);  // the engine's own notification
    return;
  }
  if (!m_structure || !m_event_function) return;
  TwEvent te;
  ToTwEvent(e, te);
  m_event_function(m_object, &te);
}

void ug_plugin2::UpdatePlugVariableFromEvent2(ug_event* e) {
  auto* c = reinterpret_cast<connector*>(e->parm2);
  UPlug* dest = c ? c->destination : nullptr;
  if (!dest) return;
  if (dest->DataType != DT_TEXT) {
    UpdatePlugVariableFromEvent(e);
    return;
  }
  UPlug* src = c->source;
  const bool srcHasText = src && src->io_variable && src->DataType == DT_TEXT;
  const char* text = srcHasText ? src->TextValue().c_str() : "";
  const size_t length = srcHasText ? src->TextValue().size() : 0;
  if (dest->io_variable) dest->TextValue().assign(text, length);
  if (TextPin* r = FindTextPin(dest->GetIndex())) SetRecordText(*r, text, length);
}

ug_base* ug_plugin2::Clone(CUGLookupList& lookup) {
  ug_base* clone = ug_plugin::Clone(lookup);
  if (auto* w = dynamic_cast<ug_plugin2*>(clone)) {
    w->m_sub_process = m_sub_process;
    w->m_event_function = m_event_function;
  }
  return clone;
}

intptr_t ug_plugin2::HostCallback(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  if (opcode == HOST_SUB_PROCESS_CHANGED) {
    if (m_structure) m_sub_process = static_cast<TWPluginStruct2*>(m_structure)->sub_process;
    return 0;
  }
  return ug_plugin::HostCallback(opcode, index, value, ptr, opt);
}

// --- entry points --------------------------------------------------------------

extern "C" intptr_t AddOnHostCallback(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr,
                                      float opt) {
  try {
    auto* s = static_cast<TWPluginStruct*>(structure);
    ug_plugin* w = s && s->host_handle ? static_cast<ug_plugin*>(s->host_handle) : g_creating;
    return w ? w->HostCallback(opcode, index, value, ptr, opt) : 0;
  } catch (...) {
    return 0;  // nothing crosses the C boundary
  }
}

extern "C" intptr_t AddOnDspHostCallback(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr,
                                         float opt) {
  try {
    auto* s = static_cast<TWPluginStruct2*>(structure);
    if (!s || !s->host_handle) return 0;
    return static_cast<ug_plugin2*>(s->host_handle)->HostCallback(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;
  }
}
