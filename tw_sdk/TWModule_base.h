// SDK 1 DSP framework: TWModule_base (the one module of an SDK 1 library)
// and TWPin.
//
// Unlike SDK 2, the module keeps its own time-ordered list of pending events
// (handed over with DSP_ADD_EVENT before each block) and the host calls one
// process function per block; Process splits the block at the events' times
// and runs the module's current processing function on each stretch.
//
// A library derives its module from TWModule_base, describes its pins in
// GetPinProperties, chooses its processing with SetProcessFunction and
// exports main with TW_SDK1_MAIN(ModuleClass).
//
// Real time: after Open, processing and events run on the audio thread
// without heap use; pending events come from a pool (TWEventPool).
#pragma once

#include "tw_sdk/TWAddOn.h"
#include "tw_sdk/TWEventPool.h"
#include "tw_sdk/TWModuleCommon.h"

#include <cstdint>
#include <memory>
#include <new>

class TWModule_base;

class TWPin : public tw::PinCore<TWModule_base> {
public:
  void Init(TWModule_base* owner, int index, int dataType, void* variable);
  // A state change at the module's clock: stores state and value, then the
  // owner's OnPlugStateChange; ST_STATIC becomes ST_STOP afterwards.
  void OnUpdate(int state, intptr_t value);
};

// A call a module posts to itself (UET_RUN_FUNCTION); run at its time on the
// audio thread and then deleted.
class TWCallObject {
public:
  virtual ~TWCallObject() = default;
  virtual void Run(TWModule_base* module) = 0;
};

class TWModule_base {
public:
  using ProcessFunction = void (TWModule_base::*)(int offset, int count);

  explicit TWModule_base(TWHostCallback host);
  virtual void OnPlugStateChange(TWPin* pin);
  virtual ~TWModule_base();
  TWModule_base(const TWModule_base&) = delete;
  TWModule_base& operator=(const TWModule_base&) = delete;

  virtual void Process(int offset, int sampleFrames);
  virtual intptr_t Dispatcher(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);
  virtual void Open();
  virtual void Close();
  virtual void SetSampleRate(float rate);
  virtual void SetBlockSize(int size);
  virtual float SampleRate();
  virtual int BlockSize();
  virtual void HandleEvent(TwEvent* event);
  virtual bool GetModuleProperties(TWModuleProperties* properties);
  virtual bool GetPinProperties(int index, TWPinProperties* properties);
  // Name and id into a buffer of TW_NAME_BUFFER_SIZE bytes.
  virtual bool GetName(char* name);
  virtual bool GetUniqueId(char* id);
  virtual void Resume();
  virtual void OnMidiData(int time, int message, int input);

  intptr_t CallHost(int32_t opcode, intptr_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
  int SampleClock() const { return m_sampleClock; }
  TWPin* GetPin(int index);  // null when out of range
  int GetPinCount() const { return m_pinCount; }
  bool QueryPinProperties(int index, TWPinProperties* properties);
  // Inserts a pool event into the pending list after every event that is not
  // later; an event dated before the clock is moved to the clock. An event
  // no earlier than every pending one is appended at once; an earlier one
  // walks the list from its head.
  void AddEvent(TwEvent* event);
  bool EventsPending() const { return m_nextEvent != nullptr; }
  // Posts call to run at time (the host queues it back to the module).
  void PostCall(int time, TWCallObject* call);
  void Sleep() { CallHost(HOST_SLEEP); }

  template <class Derived>
  void SetProcessFunction(void (Derived::*function)(int, int)) {
    m_process = static_cast<ProcessFunction>(function);
  }

  TWPluginStruct* GetPluginStruct() { return &m_struct; }

private:
  static void ProcessEntry(TWPluginStruct* structure, int32_t offset, int32_t count);
  void EmptyProcess(int offset, int count);
  void RunProcess(int offset, int count);
  void FreeEvent(TwEvent* event);
  intptr_t CopyText(bool (TWModule_base::*getter)(char*), void* destination);

  TWHostCallback m_host;
  TWPluginStruct m_struct;
  std::unique_ptr<TWPin[]> m_pins;
  int m_pinCount = 0;
  int m_sampleClock = 0;
  ProcessFunction m_process;
  TwEvent* m_nextEvent = nullptr;
  TWEventPool m_pool;
  // The last pending event (null when none is pending). The host sees only
  // TWPluginStruct; this class's layout stays inside the library that
  // compiles it in, so a library built before keeps its own.
  TwEvent* m_lastEvent = nullptr;
};

// Defines the library's exported main(host) making one ModuleClass. C++ does
// not allow a ::main returning a pointer, so the function gets its exported
// name through an assembler label.
#define TW_SDK1_MAIN(ModuleClass)                                                                                      \
  extern "C" __attribute__((visibility("default"))) TWPluginStruct* tw_sdk1_main(TWHostCallback host) __asm__("main"); \
  extern "C" TWPluginStruct* tw_sdk1_main(TWHostCallback host) {                                                       \
    try {                                                                                                              \
      ModuleClass* module = new (std::nothrow) ModuleClass(host);                                                      \
      return module ? module->GetPluginStruct() : nullptr;                                                             \
    } catch (...) {                                                                                                    \
      return nullptr;                                                                                                  \
    }                                                                                                                  \
  }
