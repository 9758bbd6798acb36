// A small stand-in for the host side of the add-on interface, for tests.
//
// Library loads an add-on file with dlopen. DspHost plays the engine's DSP
// wrapper for one SDK 1 or SDK 2 DSP part: it lists the pins, owns their
// buffers, opens the part, queues state-change and MIDI events, processes
// blocks the way the engine does (SDK 1: DSP_ADD_EVENT then one process
// call; SDK 2: split at event times, event function per event), answers the
// host callback and records what the part asked of it. GuiHost plays the
// document object of an SDK 2 GUI part.
//
// Process() allocates nothing once the part runs (its lists are reserved),
// so allocation counts taken around it measure the add-on alone.
#pragma once

#include "tw_sdk/TWAddOn.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tw::test {

// Path of a built add-on or test library in the build tree.
std::string PluginPath(const std::string& fileName);

// Names in the dynamic symbol table that the file defines (nm -D
// --defined-only); empty when nm fails.
std::set<std::string> DefinedDynamicSymbols(const std::string& path);

class Library {
public:
  explicit Library(const std::string& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Loaded() const { return m_handle != nullptr; }
  const std::string& Error() const { return m_error; }
  void* Symbol(const char* name) const;

  TWMainFunction Main() const;
  TWGetModulePropertiesFunction GetModuleProperties() const;
  TWMakeModuleFunction MakeModule() const;
  bool IsSdk2() const { return MakeModule() != nullptr; }

private:
  void* m_handle = nullptr;
  std::string m_error;
};

struct HostCall {
  int32_t opcode;
  intptr_t index;
  intptr_t value;
  intptr_t ptr;
};

struct PinStatus {
  int pin;
  int state;
  int32_t time;
};

struct Message {
  int id;
  std::vector<char> bytes;
};

struct PinInfo {
  void* variable = nullptr;
  int direction = 0;
  int datatype = 0;
  std::string name;
  std::string defaultValue;
  std::string listText;
  int flags = 0;
};

class DspHost {
public:
  // Makes the DSP part of module index (SDK 2) or calls main (SDK 1) and
  // lists its pins; Part() is null when the library made none.
  DspHost(const Library& library, int moduleIndex = 0, int blockSize = 64, float sampleRate = 44100.0f);
  ~DspHost();
  DspHost(const DspHost&) = delete;
  DspHost& operator=(const DspHost&) = delete;

  bool Sdk2() const { return m_sdk2; }
  void* Part() const { return m_structure; }
  const std::vector<PinInfo>& Pins() const { return m_pins; }
  // The pins the host gives the instance (more than described for a
  // repeating last pin). Before Start only.
  void SetPinCount(int count);
  int PinCount() const { return static_cast<int>(m_pinTypes.size()); }

  // Buffers, variables, then DSP_SET_SAMPLE_RATE, DSP_SET_BLOCK_SIZE,
  // DSP_OPEN.
  void Start();
  // DSP_CLOSE; the part is gone afterwards. Returns the dispatcher's answer.
  intptr_t Close();
  intptr_t Dispatch(int32_t opcode, intptr_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

  float* Buffer(int pin);
  void Fill(int pin, float value);
  // A state change of input pin at clock + offset; value is the new value of
  // a non-audio pin (enum, bool, int as integers; float as its bits).
  void QueueState(int pin, int state, int offset, intptr_t value = 0);
  void QueueFloat(int pin, int state, int offset, float value);
  void QueueText(int pin, int offset, const std::string& text);
  void QueueMidi(int pin, int offset, int message);
  // Any event wakes a sleeping part (DSP_RESUME).
  void QueueEvent(const TwEvent& event, intptr_t value = 0);

  // One block of count samples from buffer position 0.
  void Process(int count);
  // SDK 2 GUI message to the DSP part (DSP_GUI_NOTIFY).
  intptr_t SendGuiNotify(int id, const void* data, int size);

  // As if the engine had put the part to sleep / woken it (DSP_RESUME).
  void ForceSleep() { m_asleep = true; }
  void Resume() { Wake(); }

  int32_t Clock() const { return m_clock; }
  bool Asleep() const { return m_asleep; }
  int SleepRequests() const { return m_sleepRequests; }
  void SetConnected(int pin, bool connected);

  // What the part asked of the host.
  std::vector<HostCall> calls;
  std::vector<PinStatus> statuses;
  std::vector<Message> guiMessages;
  std::vector<std::pair<int, int>> midiOut;  // (time, message)
  int CountCalls(int32_t opcode) const;
  // Last state sent on pin, -1 when none.
  int LastStatus(int pin) const;

private:
  struct Queued {
    TwEvent event;
    intptr_t value;
    int textSlot;
  };
  static intptr_t Sdk1Callback(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);
  static intptr_t Sdk2Callback(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);
  intptr_t HostCallback(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);
  void Insert(const Queued& queued);
  void Wake();
  void WriteVariable(const Queued& queued);
  void ProcessSdk1(int count);
  void ProcessSdk2(int count);
  TWDispatcher Dispatcher() const;

  bool m_sdk2 = false;
  void* m_structure = nullptr;
  int m_blockSize;
  float m_sampleRate;
  std::vector<PinInfo> m_pins;
  std::vector<int> m_pinTypes;
  std::vector<std::vector<float>> m_buffers;
  std::vector<std::string> m_texts;      // host-owned text of each pin
  std::vector<std::string> m_textSlots;  // texts queued with events
  std::vector<bool> m_connected;
  std::vector<Queued> m_queue;
  int32_t m_clock = 0;
  int32_t m_blockStart = 0;
  bool m_asleep = false;
  bool m_started = false;
  int m_sleepRequests = 0;
  TWSubProcess m_subProcess = nullptr;
};

class GuiHost {
public:
  GuiHost(const Library& library, int moduleIndex, int pinCount);
  ~GuiHost();
  GuiHost(const GuiHost&) = delete;
  GuiHost& operator=(const GuiHost&) = delete;

  void* Part() const { return m_structure; }
  intptr_t Dispatch(int32_t opcode, intptr_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
  void Open(bool loaded) { Dispatch(GUI_OPEN, loaded ? 1 : 0); }
  intptr_t Close();
  // Sets a pin in the document and tells the GUI part.
  void SetPin(int pin, int32_t value);
  void SetPinText(int pin, const std::string& text);

  const std::vector<int32_t>& Values() const { return m_values; }
  std::vector<std::pair<int, int32_t>> writes;  // GUIHOST_SET_PIN_VALUE
  std::vector<Message> dspMessages;
  std::vector<HostCall> calls;

private:
  static intptr_t Callback(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);
  void* m_structure = nullptr;
  std::vector<int32_t> m_values;
  std::vector<std::string> m_texts;
};

}  // namespace tw::test
