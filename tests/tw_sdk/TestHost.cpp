/*
 * Loads built plug-ins and plays the host for them, so tests can drive a module without a real
 * one. DspHost runs the audio part through either SDK generation: construct it, Start it, queue
 * events at offsets from the current clock, Process blocks, then Close. GuiHost does the same for
 * the GUI part with plain stored pin values. Calls coming back from the plug-in arrive in static
 * callbacks, which find the host object through the structure's host handle and record what was
 * asked. Library owns the loaded code, so it has to outlive the hosts made from it.
 */
#include "tests/tw_sdk/TestHost.h"
#include "tests/kit/BuiltPlugins.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace tw::test {

namespace {
constexpr size_t kRecordCapacity = 1 << 16;
constexpr size_t kQueueCapacity = 4096;

// Subtracting as unsigned keeps the order right when the sample clock wraps: later -2147483648
// against earlier 2147483647 gives 1, where a plain comparison would call the later time earlier.
// It holds while the two times lie less than 2^31 samples apart.
int32_t ClockDiff(int32_t later, int32_t earlier) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

// SDK 1 parts may call back while main runs, before the host handle is set.
thread_local DspHost* t_creating = nullptr;

// Items past the reserved capacity are dropped silently, so counts taken from a full list stop
// rising.
template <class T>
void Record(std::vector<T>& list, const T& item) {
  if (list.size() < list.capacity()) list.push_back(item);  // never grows on the audio path
}
}  // namespace

std::string PluginPath(const std::string& fileName) { return tw::test::BuiltPlugin(fileName); }

// Reads the names from the output of nm, whose lines hold an address, a type letter and a name.
// Failure to start the command, or an nm that prints nothing, yields an empty set, so a caller
// expecting symbols should check for one it knows.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream in(line);
    std::string address, type, name;
    if (in >> address >> type >> name) names.insert(name);
  }
  pclose(pipe);
  return names;
}

// ---- Library ------------------------------------------------------------

Library::Library(const std::string& path) {
  // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
  // keeps equal export names of several plug-ins from binding to each other.
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* error = dlerror();
    m_error = error ? error : "dlopen failed";
  }
}

Library::~Library() {
  // Structures and function pointers obtained from the library may be dead after this, so hosts
  // must be closed first.
  if (m_handle) dlclose(m_handle);
}

void* Library::Symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

TWMainFunction Library::Main() const { return reinterpret_cast<TWMainFunction>(Symbol(TW_EXPORT_MAIN)); }
TWGetModulePropertiesFunction Library::GetModuleProperties() const {
  return reinterpret_cast<TWGetModulePropertiesFunction>(Symbol(TW_EXPORT_GET_MODULE_PROPERTIES));
}
TWMakeModuleFunction Library::MakeModule() const {
  return reinterpret_cast<TWMakeModuleFunction>(Symbol(TW_EXPORT_MAKE_MODULE));
}

// ---- DspHost ------------------------------------------------------------

DspHost::DspHost(const Library& library, int moduleIndex, int blockSize, float sampleRate)
    : m_blockSize(blockSize), m_sampleRate(sampleRate) {
  // Room is reserved before the module is made, because the plug-in may already call back from
  // inside its make function and Record stores nothing in a list without capacity.
  calls.reserve(kRecordCapacity);
  statuses.reserve(kRecordCapacity);
  guiMessages.reserve(1024);
  midiOut.reserve(1024);
  m_queue.reserve(kQueueCapacity);
  // SDK 1 parts receive pointers into these strings, so the reserve also keeps the slots from
  // moving while no more than this many texts are queued.
  m_textSlots.reserve(kQueueCapacity);

  // A library that exports both entry points is driven as SDK 2. On a null structure or a wrong
  // magic number m_structure stays null, and Dispatch then answers 0 to everything.
  if (auto make = library.MakeModule()) {
    m_sdk2 = true;
    auto* s = static_cast<TWPluginStruct2*>(make(moduleIndex, TW_PART_DSP, &Sdk2Callback, this));
    if (!s || s->magic != TW_DSP_MAGIC) return;
    m_structure = s;
    m_subProcess = s->sub_process;
  } else if (auto main = library.Main()) {
    t_creating = this;
    TWPluginStruct* s = main(&Sdk1Callback);
    t_creating = nullptr;
    if (!s || s->magic != TW_DSP_MAGIC) return;
    // From here on Sdk1Callback finds this host through the structure and no longer needs
    // t_creating.
    s->host_handle = this;
    m_structure = s;
  } else {
    return;
  }

  // The plug-in is asked for pin 0, 1, 2 and so on until it answers 0, which ends the list.
  for (int i = 0;; ++i) {
    TWPinProperties p;
    // Fields the plug-in leaves untouched then read as zero or null, and the null strings become
    // empty ones below.
    std::memset(&p, 0, sizeof p);
    if (!Dispatch(DSP_GET_PIN_PROPERTIES, i, 0, &p)) break;
    PinInfo info;
    info.variable = p.variable_address;
    info.direction = p.direction;
    info.datatype = p.datatype;
    info.name = p.name ? p.name : "";
    info.defaultValue = p.default_value ? p.default_value : "";
    info.listText = p.list_text ? p.list_text : "";
    info.flags = p.flags;
    m_pins.push_back(info);
  }
  SetPinCount(static_cast<int>(m_pins.size()));
}

DspHost::~DspHost() {
  if (m_structure) Close();
}

// Gives the host more or fewer pins than the plug-in described. Extra pins copy the datatype of
// the last described one: with 3 described pins and a count of 5, pins 3 and 4 get the type of pin
// 2. Call it before Start, which hands out addresses of the buffers and texts replaced here.
// Connection flags go back to connected.
void DspHost::SetPinCount(int count) {
  m_pinTypes.clear();
  for (int i = 0; i < count; ++i) {
    if (i < static_cast<int>(m_pins.size()))
      m_pinTypes.push_back(m_pins[static_cast<size_t>(i)].datatype);
    else
      m_pinTypes.push_back(m_pins.empty() ? TWDT_AUDIO : m_pins.back().datatype);
  }
  m_buffers.assign(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(m_blockSize), 0.0f));
  m_texts.assign(static_cast<size_t>(count), std::string());
  m_connected.assign(static_cast<size_t>(count), true);
}

void DspHost::SetConnected(int pin, bool connected) {
  if (pin >= 0 && pin < PinCount()) m_connected[static_cast<size_t>(pin)] = connected;
}

// Both SDK generations share the untyped m_structure, so m_sdk2 has to match the function that
// made it.
TWDispatcher DspHost::Dispatcher() const {
  if (!m_structure) return nullptr;
  return m_sdk2 ? static_cast<TWPluginStruct2*>(m_structure)->dispatcher
                : static_cast<TWPluginStruct*>(m_structure)->dispatcher;
}

intptr_t DspHost::Dispatch(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  TWDispatcher dispatcher = Dispatcher();
  return dispatcher ? dispatcher(m_structure, opcode, index, value, ptr, opt) : 0;
}

// Hands the plug-in its audio buffers and texts, then the sample rate and block size, and opens it
// last so that all of these are in place when DSP_OPEN runs. Extra pins have no variable; their
// buffers are reached through HOST_GET_PIN_BUFFER.
void DspHost::Start() {
  for (size_t i = 0; i < m_pins.size() && i < m_buffers.size(); ++i) {
    if (m_pins[i].datatype == TWDT_AUDIO && m_pins[i].variable)
      *static_cast<float**>(m_pins[i].variable) = m_buffers[i].data();
    if (m_pins[i].datatype == TWDT_TEXT && m_pins[i].variable)
      *static_cast<const char**>(m_pins[i].variable) = m_texts[i].c_str();
  }
  Dispatch(DSP_SET_SAMPLE_RATE, 0, 0, nullptr, m_sampleRate);
  Dispatch(DSP_SET_BLOCK_SIZE, 0, m_blockSize);
  Dispatch(DSP_OPEN, 0, 1);
  m_started = true;
}

intptr_t DspHost::Close() {
  if (!m_structure) return 0;
  // The texts belong to the host, so the plug-in's pointers to them are cleared while its
  // variables still exist, before DSP_CLOSE.
  for (size_t i = 0; i < m_pins.size() && i < m_texts.size(); ++i)
    if (m_pins[i].datatype == TWDT_TEXT && m_pins[i].variable) *static_cast<const char**>(m_pins[i].variable) = nullptr;
  const intptr_t result = Dispatch(DSP_CLOSE);
  // Makes a second Close, or the one in the destructor, return 0 without reaching the plug-in.
  m_structure = nullptr;
  return result;
}

float* DspHost::Buffer(int pin) {
  if (pin < 0 || pin >= PinCount()) return nullptr;
  return m_buffers[static_cast<size_t>(pin)].data();
}

void DspHost::Fill(int pin, float value) {
  if (float* b = Buffer(pin)) std::fill(b, b + m_blockSize, value);
}

void DspHost::QueueState(int pin, int state, int offset, intptr_t value) {
  TwEvent e{};
  // The offset counts from the current clock, which outside Process is the first sample of the
  // next block. The unsigned sum wraps with the clock.
  e.time_stamp = static_cast<int32_t>(static_cast<uint32_t>(m_clock) + static_cast<uint32_t>(offset));
  e.event_type = UET_STAT_CHANGE;
  e.int_parm1 = state;
  e.ptr_parm1 = pin;
  QueueEvent(e, value);
}

// Carries the float as its bit pattern, not converted: 1.0f travels as 0x3F800000, and
// WriteVariable copies the same bits back into the pin's variable.
void DspHost::QueueFloat(int pin, int state, int offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  QueueState(pin, state, offset, static_cast<intptr_t>(bits));
}

void DspHost::QueueText(int pin, int offset, const std::string& text) {
  m_textSlots.push_back(text);
  TwEvent e{};
  e.time_stamp = static_cast<int32_t>(static_cast<uint32_t>(m_clock) + static_cast<uint32_t>(offset));
  e.event_type = UET_STAT_CHANGE;
  e.int_parm1 = ST_STATIC;
  e.ptr_parm1 = pin;
  // The event refers to its text by slot index. This bypasses QueueEvent, which would mark the
  // event as having no text.
  Queued q{e, 0, static_cast<int>(m_textSlots.size()) - 1};
  Insert(q);
  if (m_asleep) Wake();
}

// The event names its target by position among the MIDI inputs, not by pin number. With pins audio
// in, MIDI in, MIDI in, a message for pin 2 carries 1.
void DspHost::QueueMidi(int pin, int offset, int message) {
  int midiInput = 0;  // MIDI inputs before this pin
  for (int i = 0; i < pin && i < static_cast<int>(m_pins.size()); ++i)
    if (m_pins[static_cast<size_t>(i)].datatype == TWDT_MIDI &&
        m_pins[static_cast<size_t>(i)].direction == TW_PIN_INPUT)
      ++midiInput;
  TwEvent e{};
  e.time_stamp = static_cast<int32_t>(static_cast<uint32_t>(m_clock) + static_cast<uint32_t>(offset));
  e.event_type = UET_MIDI;
  e.int_parm1 = message;
  e.int_parm2 = midiInput;
  QueueEvent(e);
}

void DspHost::QueueEvent(const TwEvent& event, intptr_t value) {
  Queued q{event, value, -1};
  // The caller's link to a following event means nothing in this queue, which keeps its own order.
  q.event.next = nullptr;
  Insert(q);
  // Waking comes after the insert, so a sleep request made while DSP_RESUME runs finds the queue
  // filled and does not put the part back to sleep.
  if (m_asleep) Wake();
}

void DspHost::Insert(const Queued& queued) {
  if (m_queue.size() >= m_queue.capacity()) return;  // full: drop rather than grow
  Queued q = queued;
  // A late event is moved to the present, because ProcessSdk2 writes pin variables just for events
  // stamped exactly with the current clock.
  if (ClockDiff(q.event.time_stamp, m_clock) < 0) q.event.time_stamp = m_clock;
  // Searching for the first strictly later event keeps equal times in the order they were queued:
  // a new 20 among 10, 20, 30 goes between 20 and 30.
  auto at = std::find_if(m_queue.begin(), m_queue.end(), [&](const Queued& other) {
    return ClockDiff(other.event.time_stamp, q.event.time_stamp) > 0;
  });
  m_queue.insert(at, q);
}

void DspHost::Wake() {
  m_asleep = false;
  Dispatch(DSP_RESUME);
}

// Stores a queued value in the plug-in's own pin variable, as an SDK 2 part expects before it is
// told of the change. Pins without a variable are skipped.
void DspHost::WriteVariable(const Queued& q) {
  const int pin = static_cast<int>(q.event.ptr_parm1);
  if (pin < 0 || pin >= PinCount()) return;
  if (q.textSlot >= 0) {
    // The assignment may move the characters, so the plug-in's pointer is set again afterwards.
    m_texts[static_cast<size_t>(pin)] = m_textSlots[static_cast<size_t>(q.textSlot)];
    if (pin < static_cast<int>(m_pins.size()) && m_pins[static_cast<size_t>(pin)].variable)
      *static_cast<const char**>(m_pins[static_cast<size_t>(pin)].variable) = m_texts[static_cast<size_t>(pin)].c_str();
    return;
  }
  if (pin >= static_cast<int>(m_pins.size())) return;
  void* variable = m_pins[static_cast<size_t>(pin)].variable;
  if (!variable) return;
  switch (m_pins[static_cast<size_t>(pin)].datatype) {
    // The cast matches the variable's width; a wider write would spill over whatever follows it in
    // the plug-in.
    case TWDT_ENUM: *static_cast<int16_t*>(variable) = static_cast<int16_t>(q.value); break;
    case TWDT_BOOL: *static_cast<bool*>(variable) = q.value != 0; break;
    case TWDT_INT: *static_cast<int32_t*>(variable) = static_cast<int32_t>(q.value); break;
    case TWDT_FLOAT: {
      const uint32_t bits = static_cast<uint32_t>(q.value);
      std::memcpy(variable, &bits, sizeof bits);
      break;
    }
    // An audio pin's variable holds a buffer pointer set by Start, which a value must not
    // overwrite.
    default: break;
  }
}

// Count must not exceed the block size, the length of each pin buffer. A sleeping part is not
// called, yet the clock moves on, so offsets queued later still count from the right time.
void DspHost::Process(int count) {
  if (!m_structure || count <= 0) return;
  m_blockStart = m_clock;
  if (m_asleep) {
    m_clock = static_cast<int32_t>(static_cast<uint32_t>(m_clock) + static_cast<uint32_t>(count));
    return;
  }
  if (m_sdk2)
    ProcessSdk2(count);
  else
    ProcessSdk1(count);
}

// Hands over the events due in this block up front, with their time stamps, and then makes one
// process call; placing them within the block is left to the plug-in. At clock 100 with count 64,
// events at 100 to 163 are delivered and one at 164 waits.
void DspHost::ProcessSdk1(int count) {
  auto* s = static_cast<TWPluginStruct*>(m_structure);
  const int32_t end = static_cast<int32_t>(static_cast<uint32_t>(m_clock) + static_cast<uint32_t>(count));
  while (!m_queue.empty() && ClockDiff(m_queue.front().event.time_stamp, end) < 0) {
    // The entry is copied and erased before the dispatch, since the plug-in may add events from
    // inside it and shift the queue.
    Queued q = m_queue.front();
    m_queue.erase(m_queue.begin());
    TwEvent e = q.event;
    if (e.event_type == UET_STAT_CHANGE) {
      if (e.int_parm1 < ST_STATIC) e.int_parm1 = ST_STATIC;
      if (q.textSlot >= 0) {
        // An SDK 1 text pin gets its text as a pointer in the value argument.
        e.int_parm2 = reinterpret_cast<intptr_t>(m_textSlots[static_cast<size_t>(q.textSlot)].c_str());
      } else {
        e.int_parm2 = q.value;
      }
    }
    Dispatch(DSP_ADD_EVENT, 0, 0, &e);
  }
  s->process(s, 0, count);
  // The clock moves after processing, so HOST_GET_SAMPLE_CLOCK gives the block's start during the
  // call.
  m_clock = end;
}

// Cuts the block at each event so that the part sees a change on its exact sample. At clock 100
// with count 64 and an event at 110, it runs offset 0 for 10 samples, delivers the event at clock
// 110, then runs offset 10 for 54.
void DspHost::ProcessSdk2(int count) {
  auto* s = static_cast<TWPluginStruct2*>(m_structure);
  int remaining = count;
  int offset = 0;
  const int32_t end = static_cast<int32_t>(static_cast<uint32_t>(m_clock) + static_cast<uint32_t>(count));
  while (!m_queue.empty()) {
    const int32_t untilEvent = ClockDiff(m_queue.front().event.time_stamp, m_clock);
    const int n = untilEvent < remaining ? untilEvent : remaining;
    if (n > 0) {
      // Called through the member each time, because an event handler may have switched the
      // function by HOST_SUB_PROCESS_CHANGED.
      m_subProcess(s->object, offset, n);
      m_clock = static_cast<int32_t>(static_cast<uint32_t>(m_clock) + static_cast<uint32_t>(n));
      remaining -= n;
      if (remaining == 0) return;  // later events stay queued
      offset += n;
    }
    // All variables changing at this sample are written before the first event is delivered, so a
    // handler sees the new values of the other pins too.
    for (const Queued& q : m_queue) {
      if (q.event.time_stamp != m_clock) break;
      if (q.event.event_type == UET_STAT_CHANGE) WriteVariable(q);
    }
    while (!m_queue.empty() && ClockDiff(m_queue.front().event.time_stamp, m_clock) <= 0) {
      TwEvent e = m_queue.front().event;
      m_queue.erase(m_queue.begin());
      if (e.event_type == UET_STAT_CHANGE && e.int_parm1 < ST_STATIC) e.int_parm1 = ST_STATIC;
      s->event_function(s->object, &e);
    }
  }
  // Something is left to run here, since the loop returns as soon as remaining reaches 0.
  m_subProcess(s->object, offset, remaining);
  m_clock = end;
}

intptr_t DspHost::SendGuiNotify(int id, const void* data, int size) {
  return Dispatch(DSP_GUI_NOTIFY, size, id, const_cast<void*>(data));
}

int DspHost::CountCalls(int32_t opcode) const {
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [&](const HostCall& c) { return c.opcode == opcode; }));
}

// Gives -1 for a pin without a recorded status. Statuses stamped before the clock at the time of
// the call are not recorded.
int DspHost::LastStatus(int pin) const {
  for (auto it = statuses.rbegin(); it != statuses.rend(); ++it)
    if (it->pin == pin) return it->state;
  return -1;
}

intptr_t DspHost::Sdk1Callback(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  auto* s = static_cast<TWPluginStruct*>(structure);
  DspHost* host = s && s->host_handle ? static_cast<DspHost*>(s->host_handle) : t_creating;
  return host ? host->HostCallback(opcode, index, value, ptr, opt) : 0;
}

intptr_t DspHost::Sdk2Callback(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  auto* s = static_cast<TWPluginStruct2*>(structure);
  if (!s || !s->host_handle) return 0;
  auto* host = static_cast<DspHost*>(s->host_handle);
  // The new function is read from the structure, not from the arguments. The call is recorded here
  // because it does not reach HostCallback.
  if (opcode == HOST_SUB_PROCESS_CHANGED) {
    Record(host->calls, HostCall{opcode, index, value, reinterpret_cast<intptr_t>(ptr)});
    host->m_subProcess = s->sub_process;
    return 0;
  }
  return host->HostCallback(opcode, index, value, ptr, opt);
}

intptr_t DspHost::HostCallback(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float) {
  Record(calls, HostCall{opcode, index, value, reinterpret_cast<intptr_t>(ptr)});
  const bool validPin = index >= 0 && index < PinCount();
  switch (opcode) {
    case HOST_SET_PIN_STATUS: {
      // The status time arrives as a number inside the pointer argument, not as an address.
      const auto time = static_cast<int32_t>(reinterpret_cast<intptr_t>(ptr));
      if (validPin && ClockDiff(time, m_clock) >= 0)
        Record(statuses, PinStatus{static_cast<int>(index), static_cast<int>(value), time});
      return 0;
    }
    case HOST_IS_PIN_CONNECTED: return validPin && m_connected[static_cast<size_t>(index)] ? 1 : 0;
    case HOST_SET_TEXT_PIN:
      if (validPin && static_cast<size_t>(index) < m_pins.size()) {
        const char* text = reinterpret_cast<const char*>(value);
        // The text is copied, so the plug-in may reuse its own string, and the pin variable is
        // then pointed at the host's copy.
        m_texts[static_cast<size_t>(index)] = text ? text : "";
        if (void* variable = m_pins[static_cast<size_t>(index)].variable)
          *static_cast<const char**>(variable) = m_texts[static_cast<size_t>(index)].c_str();
      }
      return 0;
    case HOST_GET_SAMPLE_CLOCK: return m_clock;
    case HOST_SEND_MIDI:
      if (midiOut.size() < midiOut.capacity())
        midiOut.emplace_back(static_cast<int>(reinterpret_cast<intptr_t>(ptr)), static_cast<int>(value));
      return 0;
    case HOST_GET_AUDIO_INPUT_COUNT:
    case HOST_GET_AUDIO_OUTPUT_COUNT: {
      const int direction = opcode == HOST_GET_AUDIO_INPUT_COUNT ? TW_PIN_INPUT : TW_PIN_OUTPUT;
      int n = 0;
      for (int i = 0; i < PinCount(); ++i) {
        // Extra pins take the last described pin's direction, in step with the datatypes given by
        // SetPinCount.
        const int dir = i < static_cast<int>(m_pins.size()) ? m_pins[static_cast<size_t>(i)].direction
                                                            : (m_pins.empty() ? TW_PIN_INPUT : m_pins.back().direction);
        if (m_pinTypes[static_cast<size_t>(i)] == TWDT_AUDIO && dir == direction) ++n;
      }
      return n;
    }
    case HOST_GET_PIN_BUFFER:
      return validPin ? reinterpret_cast<intptr_t>(m_buffers[static_cast<size_t>(index)].data()) : 0;
    case HOST_GET_BLOCK_START_CLOCK: return m_blockStart;
    case HOST_SLEEP:
      ++m_sleepRequests;
      // SDK 1 parts receive events ahead of their time, so an empty host queue is not enough and
      // the part's own list is asked about too. The answer is 1 even when the part stays awake.
      if (m_queue.empty() && (m_sdk2 || Dispatch(DSP_EVENTS_EMPTY) == 1)) m_asleep = true;
      return 1;
    case HOST_GET_PIN_COUNT: return PinCount();
    case HOST_SEND_GUI_MESSAGE:
      // Index is the length in bytes; an empty message may come with a null pointer.
      if (index >= 0 && (index == 0 || ptr) && guiMessages.size() < guiMessages.capacity()) {
        Message m;
        m.id = static_cast<int>(value);
        // Copying allocates; the tests that count allocations send no messages.
        m.bytes.assign(static_cast<const char*>(ptr), static_cast<const char*>(ptr) + index);
        guiMessages.push_back(std::move(m));
      }
      return 0;
    case HOST_GET_HANDLE: return 4711;
    case HOST_ADD_EVENT:
      if (ptr) {
        Queued q{*static_cast<const TwEvent*>(ptr), 0, -1};
        q.event.next = nullptr;
        Insert(q);
      }
      return 0;
    case HOST_GET_HOST_VERSION: return TW_HOST_VERSION;
    default: return 0;
  }
}

// ---- GuiHost ------------------------------------------------------------

GuiHost::GuiHost(const Library& library, int moduleIndex, int pinCount) {
  // The pin count comes from the test, not from the plug-in. The values are set up before the
  // module is made, as it may ask for them while being made.
  m_values.assign(static_cast<size_t>(pinCount), 0);
  m_texts.assign(static_cast<size_t>(pinCount), std::string());
  if (auto make = library.MakeModule()) {
    auto* s = static_cast<TWPluginGuiStruct*>(make(moduleIndex, TW_PART_GUI, &Callback, this));
    if (s && s->magic == TW_GUI_MAGIC) m_structure = s;
  }
}

GuiHost::~GuiHost() {
  if (m_structure) Close();
}

intptr_t GuiHost::Dispatch(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) {
  if (!m_structure) return 0;
  auto* s = static_cast<TWPluginGuiStruct*>(m_structure);
  return s->dispatcher(s, opcode, index, value, ptr, opt);
}

intptr_t GuiHost::Close() {
  const intptr_t result = Dispatch(GUI_CLOSE);
  m_structure = nullptr;
  return result;
}

void GuiHost::SetPin(int pin, int32_t value) {
  if (pin < 0 || pin >= static_cast<int>(m_values.size())) return;
  // Stored before the notice, so a GUI that reads the pin back while handling GUI_PIN_CHANGED gets
  // the new value.
  m_values[static_cast<size_t>(pin)] = value;
  Dispatch(GUI_PIN_CHANGED, pin);
}

void GuiHost::SetPinText(int pin, const std::string& text) {
  // Unlike SetPin, this sends no notice; the GUI sees the text when it next asks.
  if (pin >= 0 && pin < static_cast<int>(m_texts.size())) m_texts[static_cast<size_t>(pin)] = text;
}

intptr_t GuiHost::Callback(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr, float) {
  auto* s = static_cast<TWPluginGuiStruct*>(structure);
  if (!s || !s->host_handle) return 0;
  auto* host = static_cast<GuiHost*>(s->host_handle);
  host->calls.push_back(HostCall{opcode, index, value, reinterpret_cast<intptr_t>(ptr)});
  const bool validPin = index >= 0 && index < static_cast<intptr_t>(host->m_values.size());
  switch (opcode) {
    case GUIHOST_GET_PIN_COUNT: return static_cast<intptr_t>(host->m_values.size());
    case GUIHOST_GET_PIN_VALUE:
      // The value goes out through ptr; the return value is 0 either way.
      if (validPin && ptr) *static_cast<int32_t*>(ptr) = host->m_values[static_cast<size_t>(index)];
      return 0;
    case GUIHOST_SET_PIN_VALUE:
      if (validPin) {
        host->m_values[static_cast<size_t>(index)] = static_cast<int32_t>(value);
        // Lists changes made by the GUI, apart from those a test makes with SetPin. No
        // GUI_PIN_CHANGED is sent back for them.
        host->writes.emplace_back(static_cast<int>(index), static_cast<int32_t>(value));
      }
      return 0;
    case GUIHOST_GET_PIN_TEXT:
      // The pointer leads into the host's string and holds until that pin's text changes.
      return validPin ? reinterpret_cast<intptr_t>(host->m_texts[static_cast<size_t>(index)].c_str()) : 0;
    case GUIHOST_SET_PIN_TEXT:
      if (validPin && ptr) host->m_texts[static_cast<size_t>(index)] = static_cast<const char*>(ptr);
      return 0;
    case GUIHOST_SEND_DSP_MESSAGE:
      if (index >= 0 && (index == 0 || ptr)) {
        Message m;
        m.id = static_cast<int>(value);
        m.bytes.assign(static_cast<const char*>(ptr), static_cast<const char*>(ptr) + index);
        host->dspMessages.push_back(std::move(m));
      }
      return 0;
    default: return 0;
  }
}

}  // namespace tw::test
