/*
 * Runs an SDK 1 module by keeping its pending events in one time-ordered list and splitting each
 * audio block where they fall. Dispatcher copies host events into pool records and AddEvent links
 * them in; Process takes them from the head, runs the current processing function up to each one's
 * time, then lets HandleEvent update a pin, deliver MIDI or run a posted call. The sample clock
 * ties these steps together: Open and Resume read it from the host, and Process advances it by the
 * samples done. The list has no lock, so adding events and processing must not overlap.
 */
#include "tw_sdk/TWModule_base.h"

#include <cstring>

using tw::ClockDiff;

// ---- TWPin --------------------------------------------------------------

void TWPin::Init(TWModule_base* owner, int index, int dataType, void* variable) {
  Setup(owner, index, dataType, variable, /*intStorage=*/true);
}

void TWPin::OnUpdate(int state, intptr_t value) {
  m_state = state;
  switch (m_dataType) {
    case TWDT_ENUM:
      if (m_variable) *static_cast<int16_t*>(m_variable) = static_cast<int16_t>(value);
      break;
    case TWDT_TEXT:
      // The host points the module's char* variable at its own copy.
      m_owner->CallHost(HOST_SET_TEXT_PIN, m_index, value);
      break;
    case TWDT_BOOL:
      if (m_variable) *static_cast<bool*>(m_variable) = value != 0;
      break;
    case TWDT_FLOAT:
      if (m_variable) {
        // The float arrives as its raw bits in an integer: 0x3F800000 must become 1.0f, where a
        // numeric cast would give 1065353216.0f.
        const uint32_t bits = static_cast<uint32_t>(value);
        std::memcpy(m_variable, &bits, sizeof bits);
      }
      break;
    case TWDT_INT:
      if (m_variable) *static_cast<int32_t*>(m_variable) = static_cast<int32_t>(value);
      break;
    default: break;
  }
  // The variable is already written, so the handler can read the new value, and it still sees
  // ST_STATIC, which is dropped only after it returns.
  m_owner->OnPlugStateChange(this);
  if (m_state == ST_STATIC) m_state = ST_STOP;
}

// ---- TWModule_base ------------------------------------------------------

TWModule_base::TWModule_base(TWHostCallback host) : m_host(host) {
  std::memset(&m_struct, 0, sizeof m_struct);
  m_struct.magic = TW_DSP_MAGIC;
  m_struct.dispatcher = &tw::DispatchEntry<TWModule_base, TWPluginStruct, TW_DSP_MAGIC, DSP_CLOSE>;
  m_struct.object = this;
  m_struct.one = 1;
  m_struct.process = &ProcessEntry;
  m_struct.sample_rate = 44100.0f;
  m_struct.block_size = 1024;
  // RunProcess calls through this pointer unchecked, so it needs a target until the module chooses
  // its own function.
  m_process = &TWModule_base::EmptyProcess;
}

TWModule_base::~TWModule_base() {
  // The pool would free the records but not the call objects that waiting UET_RUN_FUNCTION events
  // own, so each event goes through FreeEvent.
  while (TwEvent* event = m_nextEvent) {
    m_nextEvent = event->next;
    FreeEvent(event);
  }
}

void TWModule_base::OnPlugStateChange(TWPin*) {}

void TWModule_base::FreeEvent(TwEvent* event) {
  // A pointer still set here belongs to a call that was not run; HandleEvent clears it when it
  // takes the call over.
  if (event->event_type == UET_RUN_FUNCTION && event->ptr_parm1)
    delete reinterpret_cast<TWCallObject*>(event->ptr_parm1);
  m_pool.Release(event);
}

void TWModule_base::RunProcess(int offset, int count) { (this->*m_process)(offset, count); }

void TWModule_base::EmptyProcess(int, int) {}

void TWModule_base::Process(int offset, int sampleFrames) {
  if (sampleFrames <= 0) return;  // a host that sends an empty block gets nothing done
  int32_t clock = m_sampleClock;
  while (TwEvent* event = m_nextEvent) {
    const int32_t untilEvent = ClockDiff(event->time_stamp, clock);
    // With the clock at 1000, a block of 64 and an event at 1016, the span is 16: the function
    // runs for (0, 16), the event is handled, then the rest runs as (16, 48). An overdue event
    // gives a span of 0 and is handled at once; one at 1064 gives the full 64 and waits for the
    // next block.
    const int span = untilEvent < sampleFrames ? (untilEvent > 0 ? untilEvent : 0) : sampleFrames;
    if (span > 0) {
      RunProcess(offset, span);
      clock = static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(span));
      // Stored before the event is handled, so SampleClock, and with it a pin's GetValue, refers
      // to the event's time inside the handler.
      m_sampleClock = clock;
      if (span == sampleFrames) return;  // later events stay pending
      sampleFrames -= span;
      offset += span;
    }
    // Unlinked before it is handled, so an event added meanwhile is sorted into a list that no
    // longer holds this one.
    m_nextEvent = event->next;
    if (!m_nextEvent) m_lastEvent = nullptr;
    event->next = nullptr;
    HandleEvent(event);
    FreeEvent(event);
  }
  // At least one sample is left here, because a span that used up the block has already returned.
  RunProcess(offset, sampleFrames);
  m_sampleClock = static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(sampleFrames));
}

intptr_t TWModule_base::CopyText(bool (TWModule_base::*getter)(char*), void* destination) {
  if (!destination) return 0;
  // The module writes into a zeroed buffer of our own, which is then cut at
  // its last byte, so the host always receives a terminated text.
  char text[TW_NAME_BUFFER_SIZE] = {};
  // The getters are virtual, so the call through the member pointer reaches the derived module's
  // override. On failure the destination is left untouched.
  if (!(this->*getter)(text)) return 0;
  text[TW_NAME_BUFFER_SIZE - 1] = '\0';
  std::memcpy(destination, text, std::strlen(text) + 1);
  return 1;
}

intptr_t TWModule_base::Dispatcher(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  switch (opcode) {
    case DSP_GET_UNIQUE_ID: return CopyText(&TWModule_base::GetUniqueId, ptr);
    case DSP_GET_NAME: return CopyText(&TWModule_base::GetName, ptr);
    case DSP_ADD_EVENT: {
      const auto* source = static_cast<const TwEvent*>(ptr);
      if (!source) return 0;
      TwEvent* event = m_pool.Get();
      if (!event) {
        // Out of memory: the event is lost, but a posted call is still ours.
        if (source->event_type == UET_RUN_FUNCTION && source->ptr_parm1)
          delete reinterpret_cast<TWCallObject*>(source->ptr_parm1);
        return 0;
      }
      // Copied field by field into our own record, so the host's event need only last for this
      // call.
      event->time_stamp = source->time_stamp;
      event->event_type = source->event_type;
      event->int_parm1 = source->int_parm1;
      event->int_parm2 = source->int_parm2;
      event->ptr_parm1 = source->ptr_parm1;
      event->next = nullptr;
      AddEvent(event);
      return 0;
    }
    case DSP_GET_MODULE_PROPERTIES:
      if (!ptr) return 0;
      return GetModuleProperties(static_cast<TWModuleProperties*>(ptr)) ? 1 : 0;
    case DSP_EVENTS_EMPTY: return m_nextEvent == nullptr ? 1 : 0;
    default: return tw::DispatchDsp(this, opcode, index, value, ptr, opt);
  }
}

void TWModule_base::Open() {
  m_sampleClock = static_cast<int32_t>(CallHost(HOST_GET_SAMPLE_CLOCK));
  tw::OpenPins(this, m_pins, m_pinCount);
}

void TWModule_base::Close() {}
void TWModule_base::SetSampleRate(float rate) { m_struct.sample_rate = rate; }
void TWModule_base::SetBlockSize(int size) { m_struct.block_size = size; }
float TWModule_base::SampleRate() { return m_struct.sample_rate; }
int TWModule_base::BlockSize() { return m_struct.block_size; }

void TWModule_base::HandleEvent(TwEvent* event) {
  switch (event->event_type) {
    case UET_STAT_CHANGE:
      // For this event ptr_parm1 holds a pin index, not an address; an index out of range gives a
      // null pin and the event is ignored.
      if (TWPin* pin = GetPin(static_cast<int>(event->ptr_parm1))) pin->OnUpdate(event->int_parm1, event->int_parm2);
      break;
    case UET_MIDI: OnMidiData(event->time_stamp, event->int_parm1, static_cast<int>(event->int_parm2 & 0xFFFF)); break;
    case UET_RUN_FUNCTION:
      if (auto* call = reinterpret_cast<TWCallObject*>(event->ptr_parm1)) {
        // Cleared first because Process passes the event to FreeEvent afterwards, which would
        // otherwise delete the call a second time.
        event->ptr_parm1 = 0;
        call->Run(this);
        delete call;
      }
      break;
    default: break;
  }
}

bool TWModule_base::GetModuleProperties(TWModuleProperties*) { return false; }
// With this default, OpenPins still makes the array but stops at the first query, so no pin is
// given an owner or a variable.
bool TWModule_base::GetPinProperties(int, TWPinProperties*) { return false; }
bool TWModule_base::GetName(char*) { return false; }
bool TWModule_base::GetUniqueId(char*) { return false; }

void TWModule_base::Resume() {
  // Read before the loop, which compares against it. Late events sit at the head of the list, and
  // moving them all to the same time keeps its order.
  m_sampleClock = static_cast<int32_t>(CallHost(HOST_GET_SAMPLE_CLOCK));
  // Events dated while the module slept take effect now.
  for (TwEvent* event = m_nextEvent; event && ClockDiff(event->time_stamp, m_sampleClock) < 0; event = event->next)
    event->time_stamp = m_sampleClock;
}

void TWModule_base::OnMidiData(int, int, int) {}

intptr_t TWModule_base::CallHost(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  if (!m_host) return 0;
  return m_host(&m_struct, opcode, index, value, ptr, opt);
}

TWPin* TWModule_base::GetPin(int index) {
  if (index < 0 || index >= m_pinCount) return nullptr;
  return &m_pins[index];
}

bool TWModule_base::QueryPinProperties(int index, TWPinProperties* properties) {
  // OpenPins reuses one structure for all its queries, so without this a field the module leaves
  // unset would carry over from the previous pin.
  std::memset(properties, 0, sizeof *properties);
  return GetPinProperties(index, properties);
}

void TWModule_base::AddEvent(TwEvent* event) {
  if (!event) return;
  // A host may not date an event before the module's clock; one that does is
  // handled at the clock rather than corrupting the order of the list.
  if (ClockDiff(event->time_stamp, m_sampleClock) < 0) event->time_stamp = m_sampleClock;
  // An event no earlier than the last waiting one (the common case, and
  // every event of a flood in time order) is appended at once; any other
  // goes after every waiting event of its time, found from the head.
  TwEvent** link = m_lastEvent && ClockDiff(m_lastEvent->time_stamp, event->time_stamp) <= 0 ? &m_lastEvent->next
                                                                                               : &m_nextEvent;
  while (*link && ClockDiff((*link)->time_stamp, event->time_stamp) <= 0) link = &(*link)->next;
  // With events waiting at 10, 20 and 20, a new one at 20 goes last and one at 15 goes right after
  // 10, so events of equal time run in the order they were added.
  event->next = *link;
  *link = event;
  if (!event->next) m_lastEvent = event;
}

void TWModule_base::PostCall(int time, TWCallObject* call) {
  if (!call) return;
  TwEvent event{};
  event.time_stamp = time;
  event.event_type = UET_RUN_FUNCTION;
  event.ptr_parm1 = reinterpret_cast<intptr_t>(call);
  // The event is a local, so the host has to copy it during this call. The call object travels as
  // a bare pointer and is deleted after it has run, so the poster must not delete it.
  CallHost(HOST_ADD_EVENT, 0, 0, &event);
}

void TWModule_base::ProcessEntry(TWPluginStruct* structure, int32_t offset, int32_t count) {
  if (!structure || !structure->object) return;
  // The host calls a plain function, so the structure's object field leads back to the module;
  // Process is virtual, and a derived override receives the block.
  static_cast<TWModule_base*>(structure->object)->Process(offset, count);
}
