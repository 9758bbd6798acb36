// ug_plugin and ug_plugin2: engine modules that run the DSP part of an
// add-on module (see AddOnHost.h for the whole picture).
//
// ug_plugin wraps an SDK 1 part (TWPluginStruct): before each piece it hands
// the part every engine event due in the piece (DSP_ADD_EVENT) and then
// calls the part's process function once; the part splits its work at the
// events itself. ug_plugin2 wraps an SDK 2 part (TWPluginStruct2): it splits
// the piece at event times itself, calls the part's current sub-process for
// each stretch and its event function for each event at its exact sample.
//
// Plugs come from the part's pin properties (ListPlugs). Numbers, lists and
// flags bind the module's own variables; audio pins get the address of
// their buffer written into the module's sample pointer at open; text pins
// keep their text in the host (one text-pin record per text pin: a buffer
// the module's char* variable is pointed at).
//
// Real-time: Process, HandleEvent, Wake, Resume, OnUiMessage and the host
// callback run on the audio thread and take nothing from the heap after
// warm-up (events come from the master's pool; text buffers are reserved at
// build time and grow only for longer texts). ListPlugs, AllocateAudioBuffers,
// Clone and construction run on the build thread. HOST_RESOLVE_FILENAME(_W)
// and HOST_GET_SHARED_TABLE need the heap and the file system: parts
// usually ask while they open, and every answer given then (and every text
// pin's name at open) is kept, so that the same request inside the audio
// callback is answered from what was kept, with no heap call, lock or file
// access. A request inside the audio callback that was never answered
// before gets the name as given (no table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graph/ug_base.h"
#include "engine/graph/ug_event.h"

#ifndef TW_ADDON_ENGINE_NAMES
#define TW_ADDON_ENGINE_NAMES  // the engine defines ST_* and UET_*
#endif
#include "tw_sdk/TWAddOn.h"

namespace tw {
// What a wrapper needs of its type record: new parts of the same module
// (voice clones) and word of a part that ended (so the record knows when
// its library may go).
class AddOnPartSource {
public:
  virtual ~AddOnPartSource() = default;
  virtual ug_base* MakeDspModule() = 0;
  virtual void OnPartClosed() {}
};
}  // namespace tw

class ug_plugin : public ug_base {
public:
  // One text pin's host-side text.
  struct TextPin {
    int32_t pinIndex = -1;
    std::string buffer;               // the text the module's variable points at
    char** moduleVariable = nullptr;  // the module's char* variable, or null
    char* ownVariable = nullptr;      // stands in when the module gave none
    std::string extension;            // default extension of a file-name pin
    // The pin's text and its full path, as last resolved off the audio
    // thread (HOST_RESOLVE_FILENAME answers from it on the audio thread).
    std::string resolvedFrom;
    std::string resolved;
  };

  ug_plugin();
  ~ug_plugin() override;

  // An empty wrapper: no type, no part (the registry's DSP factory).
  static ug_base* CreateObject();

  // Takes an SDK 1 part: writes this wrapper into its host handle and keeps
  // its dispatcher and process function. False (nothing taken) for a null
  // structure or a wrong magic.
  bool AttachSdk1(TWPluginStruct* s);
  void SetType(tw::AddOnPartSource* type) { m_type = type; }
  tw::AddOnPartSource* GetType() const { return m_type; }
  void* GetStructure() const { return m_structure; }
  bool HasPart() const { return m_structure != nullptr; }

  // --- ug_base ---
  void Wake() override;
  void Process(int sampleframes) override;
  ug_base* Create() override;
  ug_base* Clone(CUGLookupList& lookup) override;
  void Resume() override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Close() override;
  void OnUiMessage(int32_t id, my_input_stream& strm) override;
  void AllocateAudioBuffers() override;
  bool CanSleep() override;

  // The part's requests (HOST_* opcodes). Audio thread, except during
  // creation and open.
  virtual intptr_t HostCallback(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);
  // A dispatcher call; 0 without a dispatcher.
  intptr_t Dispatch(int32_t opcode, intptr_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
  int32_t GetSdkVersion();
  TextPin* FindTextPin(int pinIndex);
  // Ends the part (DSP_CLOSE) when one is attached and clears the module's
  // text variables first.
  void ClosePart();

protected:
  // The add-on event for an engine event handed to the part.
  void ToTwEvent(ug_event* e, TwEvent& out);
  // Copies text into the record's buffer and points the module at it.
  void SetRecordText(TextPin& record, const char* text, size_t length);
  void PointModuleAtBuffer(TextPin& record);
  // HOST_* helpers.
  UPlug* PinPlug(intptr_t index) const;
  intptr_t ResolveFileName(intptr_t index, intptr_t size, void* buffer);
  intptr_t ResolveFileNameWide(intptr_t index, intptr_t size, void* buffer);
  intptr_t GetSharedTable(intptr_t index, intptr_t count, void* name, float key);
  intptr_t SendGuiMessage(intptr_t size, intptr_t id, void* bytes);
  intptr_t AddEventFromPart(const TwEvent* event);
  virtual bool MayAddEventType(int32_t type) const { return type == UET_RUN_FUNCTION; }

  tw::AddOnPartSource* m_type = nullptr;
  TWDispatcher m_dispatcher = nullptr;
  void* m_structure = nullptr;
  TWProcessFunction m_process = nullptr;
  std::vector<TextPin> m_text_pins;
  // Answers given off the audio thread, kept for the same requests on it.
  struct WideName {
    intptr_t resourceId = 0;  // a string-resource id, or 0 for a name
    std::u16string name;
    std::u16string full;
  };
  struct SharedTable {
    std::string name;
    intptr_t count = 0;
    int32_t key = 0;
    float* data = nullptr;
  };
  std::vector<WideName> m_wide_names;
  std::vector<SharedTable> m_shared_tables;
  bool OnAudioThread() const;
  bool m_in_resume = false;
  // Inside the SDK 1 process call: calls the part posts for this piece go
  // straight to it, so they run at their exact sample.
  bool m_in_process = false;
  uint32_t m_process_end = 0;
};

class ug_plugin2 : public ug_plugin {
public:
  ug_plugin2();
  // Takes an SDK 2 part (its module object, dispatcher, sub-process and
  // event function). False for a null structure or a wrong magic.
  bool AttachSdk2(TWPluginStruct2* s);

  void Process(int sampleframes) override;
  void HandleEvent(ug_event* e) override;
  ug_base* Create() override;
  ug_base* Clone(CUGLookupList& lookup) override;

  intptr_t HostCallback(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt) override;
  // Before a plug-state event is delivered: the new value into the plug's
  // variable (texts into the host buffer the module reads).
  void UpdatePlugVariableFromEvent2(ug_event* e);

protected:
  bool MayAddEventType(int32_t type) const override { return type == UET_TIMED_CALLBACK; }
  void CallSubProcess(int offset, int count);

  void* m_object = nullptr;
  // The module's current sub-process (HOST_SUB_PROCESS_CHANGED switches
  // it), called through CallSubProcess by the engine's event loop.
  TWSubProcess m_sub_process = nullptr;
  process_func_ptr m_run_sub_process = static_cast<process_func_ptr>(&ug_plugin2::CallSubProcess);
  TWEventFunction m_event_function = nullptr;
};

// Host callbacks handed to parts (plain C entry points of the interface).
// SDK 1 parts name their wrapper in the host-handle field of their
// structure; while main runs it is not written yet and the wrapper being
// created (a per-thread slot set for exactly that call) answers.
extern "C" intptr_t AddOnHostCallback(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr,
                                      float opt);
extern "C" intptr_t AddOnDspHostCallback(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr,
                                         float opt);

namespace tw {
// The slot of the SDK 1 wrapper whose part main is making. GUI thread.
void SetWrapperBeingCreated(ug_plugin* wrapper);
}  // namespace tw
