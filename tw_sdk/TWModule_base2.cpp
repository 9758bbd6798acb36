/*
 * Connects a module's DSP part to its host in both directions. Calls from the host enter through
 * the function pointers the constructor puts in m_struct: the dispatcher entry leads to
 * Dispatcher, and EventEntry leads to HandleEvent, which passes events on to pins, the MIDI hook
 * or a timed callback. Calls to the host leave through CallHost, which passes m_struct along. The
 * pin array is set up by Open, so pins cannot be reached before it.
 */
#include "tw_sdk/TWModule_base2.h"

#include <cstring>
#include <new>

// ---- TWPin2 -------------------------------------------------------------

void TWPin2::Init(TWModule_base2* owner, int index, int dataType, void* variable) {
  Setup(owner, index, dataType, variable, /*intStorage=*/false);
}

void TWPin2::OnUpdate(int state) {
  m_state = state;
  m_owner->OnPlugStateChange(this);
  // Runs after the owner's callback, so the owner still sees ST_STATIC there.
  if (m_state == ST_STATIC) m_state = ST_STOP;
}

void TWPin2::TransmitMidi(int time, int message) {
  // The time travels in the pointer argument, as index and value already carry the pin and the
  // message.
  m_owner->CallHost(HOST_SEND_MIDI, m_index, message, reinterpret_cast<void*>(static_cast<intptr_t>(time)));
}

bool TWPin2::IsConnected() { return m_owner->CallHost(HOST_IS_PIN_CONNECTED, m_index) != 0; }

// ---- TWModule_base2 -----------------------------------------------------

TWModule_base2::TWModule_base2(TWHostCallback host, void* hostHandle) : m_host(host) {
  // Must come before the assignments below; fields they don't set stay zero.
  std::memset(&m_struct, 0, sizeof m_struct);
  m_struct.magic = TW_DSP_MAGIC;
  m_struct.version = TW_STRUCT_VERSION;
  m_struct.host_handle = hostHandle;
  // Stored as a TWModule_base2 pointer because EventEntry and SubProcessThunk cast the void
  // pointer straight back to that type.
  m_struct.object = this;
  m_struct.dispatcher = &tw::DispatchEntry<TWModule_base2, TWPluginStruct2, TW_DSP_MAGIC, DSP_CLOSE>;
  m_struct.sub_process = &EmptySubProcess;
  m_struct.event_function = &EventEntry;
  m_struct.sample_rate = 44100.0f;
  m_struct.block_size = 1024;
  m_subProcess = {&EmptySubProcess, 0, 0, 0};
}

TWModule_base2::~TWModule_base2() = default;

void TWModule_base2::OnPlugStateChange(TWPin2*) {}

void TWModule_base2::HandleEvent(TwEvent* event) {
  switch (event->event_type) {
    case UET_STAT_CHANGE:
      // ptr_parm1 holds a pin index here, not an address; an index out of range drops the event.
      if (TWPin2* pin = GetPin(static_cast<int>(event->ptr_parm1))) pin->OnUpdate(event->int_parm1);
      break;
    case UET_MIDI: OnMidiData(event->time_stamp, event->int_parm1, static_cast<int>(event->int_parm2 & 0xFFFF)); break;
    case UET_TIMED_CALLBACK:
      if (event->ptr_parm1) reinterpret_cast<TWTimedCallback>(event->ptr_parm1)(this, 0);
      break;
    default: break;
  }
}

intptr_t TWModule_base2::Dispatcher(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  switch (opcode) {
    case DSP_GUI_NOTIFY:
      // An "sdk" message: index bytes at ptr. A count that does not match
      // the message (negative, or bytes missing) is dropped.
      if (index < 0 || index > INT32_MAX || (index > 0 && !ptr)) return 0;
      // The id is in value and the byte count in index, the same layout SendGuiMessage uses.
      OnGuiNotify(static_cast<int>(value), static_cast<int>(index), ptr);
      return 0;
    default: return tw::DispatchDsp(this, opcode, index, value, ptr, opt);
  }
}

void TWModule_base2::Open() { tw::OpenPins(this, m_pins, m_pinCount); }

void TWModule_base2::Close() {}

void TWModule_base2::SetSampleRate(float rate) { m_struct.sample_rate = rate; }
void TWModule_base2::SetBlockSize(int size) { m_struct.block_size = size; }
float TWModule_base2::SampleRate() { return m_struct.sample_rate; }
int TWModule_base2::BlockSize() { return m_struct.block_size; }
bool TWModule_base2::GetPinProperties(int, TWPinProperties*) { return false; }
void TWModule_base2::Resume() {}
void TWModule_base2::OnMidiData(int, int, int) {}
void TWModule_base2::OnGuiNotify(int, int, const void*) {}

intptr_t TWModule_base2::CallHost(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  // Without a host every request yields 0, so SampleClock reads 0 and IsConnected is false.
  if (!m_host) return 0;
  return m_host(&m_struct, opcode, index, value, ptr, opt);
}

int TWModule_base2::SampleClock() { return static_cast<int>(CallHost(HOST_GET_SAMPLE_CLOCK)); }

TWPin2* TWModule_base2::GetPin(int index) {
  if (index < 0 || index >= m_pinCount) return nullptr;
  return &m_pins[index];
}

bool TWModule_base2::QueryPinProperties(int index, TWPinProperties* properties) {
  // Overrides need to fill only the fields they use; properties must not be null.
  std::memset(properties, 0, sizeof *properties);
  return GetPinProperties(index, properties);
}

void TWModule_base2::SetSubProcess(TWSubProcess function, int a, int b, int c) {
  // Going from (f, 0, 0, 0) to (f, 1, 0, 0) still notifies the host, but for a null function the
  // words are ignored.
  if (function == m_subProcess.function &&
      (!function || (a == m_subProcess.a && b == m_subProcess.b && c == m_subProcess.c)))
    return;
  m_subProcess = {function, a, b, c};
  // The host gets a callable function even for null, while GetSubProcess still returns null.
  m_struct.sub_process = function ? function : &EmptySubProcess;
  CallHost(HOST_SUB_PROCESS_CHANGED);
}

void TWModule_base2::AddEvent(int time, int type, int int1, intptr_t int2, intptr_t ptr) {
  TwEvent event{};
  event.time_stamp = time;
  event.event_type = type;
  event.int_parm1 = int1;
  event.int_parm2 = int2;
  event.ptr_parm1 = ptr;
  event.next = nullptr;
  CallHost(HOST_ADD_EVENT, 0, 0, &event);
}

void TWModule_base2::AddTimedCallback(int time, TWTimedCallback function) {
  AddEvent(time, UET_TIMED_CALLBACK, 0, 0, reinterpret_cast<intptr_t>(function));
}

bool TWModule_base2::SendGuiMessage(int id, int size, const void* data) {
  if (size < 0 || (size > 0 && !data)) return false;
  CallHost(HOST_SEND_GUI_MESSAGE, size, id, const_cast<void*>(data));
  // True means only that the arguments were valid; the host's answer is ignored.
  return true;
}

int32_t TWModule_base2::EventEntry(void* object, TwEvent* event) {
  if (!object || !event) return 0;
  static_cast<TWModule_base2*>(object)->HandleEvent(event);
  return 0;
}

void TWModule_base2::EmptySubProcess(void*, int32_t, int32_t) {}
