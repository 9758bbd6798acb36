// SDK 2 DSP framework: TWModule_base2 (a module's DSP part) and TWPin2.
//
// A module library derives its DSP class from TWModule_base2, describes its
// pins in GetPinProperties and chooses its processing with SetSubProcess.
// The embedded TWPluginStruct2 is what makeModule hands to the host; the
// static entries found in it forward to the virtual operations here.
//
// Life cycle: makeModule -> DSP_SET_SAMPLE_RATE, DSP_SET_BLOCK_SIZE,
// DSP_OPEN (pins exist from here) -> processing and events -> DSP_CLOSE
// (the part destroys itself).
//
// Real time: everything after Open runs on the audio thread and allocates
// nothing; Open allocates the pin array.
#pragma once

#include "tw_sdk/TWAddOn.h"
#include "tw_sdk/TWModuleCommon.h"

#include <cstdint>
#include <memory>

class TWModule_base2;

// One pin of a DSP part.
class TWPin2 : public tw::PinCore<TWModule_base2> {
public:
  void Init(TWModule_base2* owner, int index, int dataType, void* variable);
  // A state change delivered by the host; the value is already in the
  // variable. ST_STATIC becomes ST_STOP once the owner has seen it.
  void OnUpdate(int state);
  void TransmitMidi(int time, int message);
  bool IsConnected();
};

// Called on the part at the time of a timed callback, with argument 0.
using TWTimedCallback = void (*)(TWModule_base2* module, int argument);

class TWModule_base2 {
public:
  TWModule_base2(TWHostCallback host, void* hostHandle);
  virtual ~TWModule_base2();
  TWModule_base2(const TWModule_base2&) = delete;
  TWModule_base2& operator=(const TWModule_base2&) = delete;

  virtual void OnPlugStateChange(TWPin2* pin);
  virtual void HandleEvent(TwEvent* event);
  virtual intptr_t Dispatcher(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);
  virtual void Open();
  virtual void Close();
  virtual void SetSampleRate(float rate);
  virtual void SetBlockSize(int size);
  virtual float SampleRate();
  virtual int BlockSize();
  virtual bool GetPinProperties(int index, TWPinProperties* properties);
  virtual void Resume();
  virtual void OnMidiData(int time, int message, int input);
  virtual void OnGuiNotify(int id, int size, const void* data);

  intptr_t CallHost(int32_t opcode, intptr_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
  int SampleClock();
  TWPin2* GetPin(int index);  // null when out of range
  int GetPinCount() const { return m_pinCount; }
  bool QueryPinProperties(int index, TWPinProperties* properties);

  // Makes function the processing function and tells the host. The words a,
  // b, c tell apart records that share a function.
  void SetSubProcess(TWSubProcess function, int a = 0, int b = 0, int c = 0);
  // Member-function form: SetSubProcess<&MyModule::Pass>().
  template <auto Member>
  void SetSubProcess() {
    SetSubProcess(&SubProcessThunk<Member>);
  }
  TWSubProcess GetSubProcess() const { return m_subProcess.function; }

  // Queues an event for this part through the host (copied by the host).
  void AddEvent(int time, int type, int int1, intptr_t int2, intptr_t ptr);
  void AddTimedCallback(int time, TWTimedCallback function);
  // Sends an "sdk" message to the GUI part; false for a bad byte count.
  bool SendGuiMessage(int id, int size, const void* data);
  // Asks the host to put this part to sleep.
  void Sleep() { CallHost(HOST_SLEEP); }

  TWPluginStruct2* GetPluginStruct() { return &m_struct; }

private:
  template <auto Member>
  static void SubProcessThunk(void* object, int32_t offset, int32_t count);
  static int32_t EventEntry(void* object, TwEvent* event);
  static void EmptySubProcess(void* object, int32_t offset, int32_t count);

  TWHostCallback m_host;
  TWPluginStruct2 m_struct;
  std::unique_ptr<TWPin2[]> m_pins;
  int m_pinCount = 0;
  struct {
    TWSubProcess function;
    int a, b, c;
  } m_subProcess;
};

template <class>
struct TWMemberOwner;
template <class C>
struct TWMemberOwner<void (C::*)(int, int)> {
  using type = C;
};

template <auto Member>
void TWModule_base2::SubProcessThunk(void* object, int32_t offset, int32_t count) {
  using Owner = typename TWMemberOwner<decltype(Member)>::type;
  (static_cast<Owner*>(static_cast<TWModule_base2*>(object))->*Member)(offset, count);
}
