// The DSP side of a container's patch memory.
//
// While the engine runs, every ug_container whose document container has
// patch memory owns a dsp_patch_manager, and every patch parameter of that
// memory has a dsp_patch_parameter in it. The document side builds the
// manager while the graph is built and sends it one "init" message per
// parameter (PatchMessages.h); the manager creates the parameter through
// the persistence registry and lets it read the rest of the message.
//
// A parameter binds to a patch-parameter plug of its module (found by the
// module's message handle and the plug index). Values from the document
// ("ppc"), from the host (SetValueFromHost) and from MIDI controllers
// (OnMidiController) become UET_PARAM_VALUE events on the module that
// feeds that plug (the container's hidden patch-parameter setter). A
// float or list parameter plays one patch of the document's cells
// (tw::TimedCell, one per patch, each the newest write to it): "ppc" tells
// it to play the patch in use as the cells hold it (and, for a selection,
// to move to that patch unless it follows a newer program change), a
// program change the container sends moves it at the change's sample, and
// a value it takes itself goes into the engine's half of its patch's cell
// with the ticket of its place in the timeline, then counts in the
// document parameter's news slot (tw::ValueNews) so the document tells the
// value's listeners ("ppc" when the document gave no slot). A host value
// set for another patch only goes into that patch's cell. A parameter
// bound to an output plug is watched instead: the container's watcher
// reports the output's new values to the document.
//
// MIDI learn: a parameter given controller -2 waits; the next controller
// the container's MIDI automator decodes is mapped to it, "lern" tells the
// document, and the value is applied at once.
//
// Threads: "init" is handled while the graph is built (the engine is not
// running yet, so the message is handled on the writer's thread). After
// that everything runs on the audio thread: messages at block starts,
// controllers while the automator processes MIDI, and none of it allocates
// or locks. A new enum list ("meta") arrives parsed, in an EnumListBlock
// the document side made (SendEnumListMeta); a text longer than the
// graph's text room arrives in a TextBlock with room for every holder on
// its way (WriteTextValue). Both are swapped in and go back through the
// engine's HandOver, which frees them at idle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/DocumentLink.h"
#include "engine/master/HandOver.h"
#include "engine/graph/TextEventData.h"
#include "engine/graph/ValueNews.h"
#include "engine/graph/WriteTimeline.h"
#include "engine/graph/ug_base.h"
#include "engine/patchmem/PatchMessages.h"
#include "engine/patchmem/PersistenceRegistry.h"

class ug_container;
class lock_free_fifo;
class my_input_stream;
class my_output_stream;
class UPlug;
class dsp_patch_manager;

class dsp_patch_parameter_base : public dsp_msg_target, public tw::IDspPatchParameter, public tw::persistent_object {
public:
  ~dsp_patch_parameter_base() override;

  void OnMessage(int32_t id, my_input_stream& strm) override;

  // A controller's position x at time, as a write taking its place in the
  // timeline now.
  void SetFromController(uint32_t time, float x);
  // Reads the "init" payload after the DSP id and binds the parameter.
  virtual void Init(my_input_stream& strm);
  virtual void ReadValue(my_input_stream& strm) = 0;
  virtual void WriteValue(my_output_stream& strm) = 0;
  virtual void ReadMeta(my_input_stream& strm) = 0;
  virtual void WriteValueFrom(my_output_stream& strm, UPlug* source) = 0;
  // The event form of the value: parm3 bits, or a text copy in data.
  virtual void GetEventValue(int32_t& value, ug_event_data*& data) = 0;
  // 0..1, or -1 for parameters without a normalised form (texts).
  virtual float GetNormalized() = 0;
  // The value position x gives, as a cell keeps it (texts: none).
  virtual uint64_t BitsAt(float x) {
    (void)x;
    return 0;
  }
  // Takes a cell's bits as the value in use (texts: nothing).
  virtual void TakeBits(uint64_t bits) { (void)bits; }
  // The bits of the value in use.
  uint64_t CurrentBits() { return tw::IntBits(ValueBits()); }
  // The position 0..1 of a cell's bits.
  float GetNormalizedOf(uint64_t bits);
  // True: a controller value equal to the one in use is sent on again.
  virtual bool PostsEqualValues() { return true; }
  // A value event of the cell's bits at time, the value in use unchanged.
  void PostBitsEvent(uint32_t time, uint64_t bits);
  // A host value set off the GUI thread: in the patch it was set for, and
  // played when that is the patch played and no newer write is there.
  void SetValueFromHost(float x, uint64_t ticket, int32_t slot) override;
  // The container takes program `program` at time (OnProgramChange of the
  // manager): from that sample on the parameter plays that patch, unless
  // it ignores program changes or follows a newer change.
  void FollowProgram(uint32_t time, int program, uint64_t ticket);

  // tw::IDspPatchParameter
  void SendValueToUiFrom(UPlug* source) override;

  void ApplyValue(int flag);
  void PostValueEvent(uint32_t time);
  void SendValueToUi(int flag);
  // A value the parameter took itself (a controller, a host value) goes to
  // the document: into its news slot when it gave one, else as "ppc".
  void TellDocument(bool fromHost);
  // The bits of the value in use as news carries them (0 for texts).
  virtual int32_t ValueBits() { return 0; }
  // Reads what the document adds behind a value it sends (in "init" and
  // "ppc"): the program slot in use, the ticket of the program selection
  // in force, whether the parameter ignores program changes, and in
  // "init" its news slot and its cells too. Older writers add nothing.
  // A selection (select) moves the parameter to the slot unless it
  // follows a newer program change.
  void ReadDocumentStamp(my_input_stream& strm, bool withNews, bool select);
  // Takes the newest write of the patch it plays as the value in use
  // (a parameter with cells).
  void LoadFromCell();
  // Program changes whose sample has come by `now` take effect.
  void SettleProgramsUpTo(uint32_t now);
  // Every change waiting for its sample posts again the value in force
  // from then on, as the cells hold it now.
  void RepostWaiting();

  int32_t GetHandle() const { return m_handle; }
  int32_t GetModuleHandle() const { return m_module_handle; }
  int32_t GetControllerId() const { return m_controller_id; }
  UPlug* GetBoundPlug() const { return m_plug; }
  void SetManager(dsp_patch_manager* m) { m_manager = m; }
  dsp_patch_manager* GetManager() const { return m_manager; }

protected:
  friend class dsp_patch_manager;
  int32_t m_module_handle = 0;
  int32_t m_plug_index = 0;
  UPlug* m_plug = nullptr;
  dsp_patch_manager* m_manager = nullptr;
  int32_t m_controller_id = -1;
  tw::ValueNews* m_news = nullptr;   // the document's, which outlive the engine
  tw::TimedCell* m_cells = nullptr;  // one per patch (null for texts)
  int32_t m_slot = 0;                // the patch it plays
  uint64_t m_slot_ticket = 0;        // of the program change it follows
  bool m_ignores_programs = false;
  // Program changes sent for samples not yet reached (a change the host's
  // MIDI gave for later in the call), earliest first.
  struct WaitingProgram {
    uint32_t time;
    int32_t slot;
    uint64_t ticket;
  };
  static constexpr int kWaitingPrograms = 16;
  WaitingProgram m_waiting[kWaitingPrograms] = {};
  int m_waiting_count = 0;
};

template <class T>
class dsp_patch_parameter;

template <>
class dsp_patch_parameter<float> : public dsp_patch_parameter_base {
public:
  int32_t GetDataType() const override { return DT_FLOAT; }
  uint64_t BitsAt(float x) override;
  void TakeBits(uint64_t bits) override;
  void ReadValue(my_input_stream& strm) override;
  void WriteValue(my_output_stream& strm) override;
  void ReadMeta(my_input_stream& strm) override;
  void WriteValueFrom(my_output_stream& strm, UPlug* source) override;
  void GetEventValue(int32_t& value, ug_event_data*& data) override;
  float GetNormalized() override;
  int32_t ValueBits() override;

  float value = 0.0f;
  float lo = 0.0f;
  float hi = 10.0f;
};

// An enum list parsed for the DSP side: its text and its values by index.
// Made off the audio thread; read there.
class EnumListBlock : public tw::HandOverBlock {
public:
  EnumListBlock() = default;
  explicit EnumListBlock(const std::string& list) { Set(list); }
  void Set(const std::string& list);
  const std::string& Text() const { return m_text; }
  int32_t Count() const;
  int32_t ValueAt(int32_t index) const;
  int32_t IndexOf(int32_t v) const;

private:
  std::string m_text;
  // The list's values by index (a range keeps only its bounds).
  std::vector<int32_t> m_values;
  bool m_is_range = false;
  int32_t m_lower = 0;
  int32_t m_upper = 0;
};

// A list (enum) parameter. The enum list is parsed before it reaches the
// audio thread, so controller and host values map without touching texts.
template <>
class dsp_patch_parameter<short> : public dsp_patch_parameter_base {
public:
  dsp_patch_parameter();
  int32_t GetDataType() const override { return DT_LIST; }
  uint64_t BitsAt(float x) override;
  void TakeBits(uint64_t bits) override;
  void ReadValue(my_input_stream& strm) override;
  void WriteValue(my_output_stream& strm) override;
  void ReadMeta(my_input_stream& strm) override;
  void WriteValueFrom(my_output_stream& strm, UPlug* source) override;
  void GetEventValue(int32_t& value, ug_event_data*& data) override;
  float GetNormalized() override;
  int32_t ValueBits() override { return value; }
  bool PostsEqualValues() override { return false; }

  void OnMessage(int32_t id, my_input_stream& strm) override;

  // Parses the list into the parameter's own block. Not on the audio thread.
  void SetEnumList(const std::string& list);
  // Puts a prepared list in use; the one it replaces goes back to the
  // hand-over. No heap call.
  void TakeEnumList(EnumListBlock* list);
  const EnumListBlock& EnumList() const { return *m_list; }
  int16_t NormalizedToValue(float x) const;

  int16_t value = 0;

private:
  void RetireList(EnumListBlock* list);
  // The list read with "init" (the parameter's own), and the one in use.
  std::unique_ptr<EnumListBlock> m_own_list;
  EnumListBlock* m_list = nullptr;
};

template <>
class dsp_patch_parameter<std::string> : public dsp_patch_parameter_base {
public:
  int32_t GetDataType() const override { return DT_TEXT; }
  void ReadValue(my_input_stream& strm) override;
  void WriteValue(my_output_stream& strm) override;
  void ReadMeta(my_input_stream& strm) override;
  void WriteValueFrom(my_output_stream& strm, UPlug* source) override;
  void GetEventValue(int32_t& value, ug_event_data*& data) override;
  float GetNormalized() override { return -1.0f; }

  dsp_patch_parameter();
  std::string value;
  std::string extension;

  const TextEventData& EventText() const { return m_event_text; }

private:
  // Copies a long text in after growing every holder on its way.
  void TakeText(tw::TextBlock& block);
  // The payload of this parameter's value events, reused by each: the
  // value is copied into its room (made here) on the audio thread, and
  // events never free it.
  TextEventData m_event_text;
};

class dsp_patch_manager : public dsp_msg_target, public tw::IDspPatchManager {
public:
  // Registers itself with master under handle.
  dsp_patch_manager(int32_t handle, ug_container* container, TwAudioMaster* master);
  ~dsp_patch_manager() override;

  void OnMessage(int32_t id, my_input_stream& strm) override;
  void OnMidiController(uint32_t time, int32_t controllerId, float x) override;
  void OnProgramChange(uint32_t time, int program, uint64_t ticket) override;
  void SetController(dsp_patch_parameter_base* p, int32_t id);

  ug_container* GetContainer() const { return m_container; }
  TwAudioMaster* GetMaster() const { return m_master; }
  const std::vector<std::unique_ptr<dsp_patch_parameter_base>>& GetParameters() const { return m_parameters; }
  dsp_patch_parameter_base* GetLearnParameter() const { return m_learn; }
  // The DSP-to-UI queue of the application, or null.
  lock_free_fifo* GetUiQueue() const;

private:
  std::vector<std::unique_ptr<dsp_patch_parameter_base>> m_parameters;
  dsp_patch_parameter_base* m_learn = nullptr;
  // Controller id -> parameter, ids ascending, equal ids in the order
  // they were mapped. A vector with room for every parameter, so that
  // mapping ("CCID", MIDI learn) on the audio thread does not allocate.
  std::vector<std::pair<int32_t, dsp_patch_parameter_base*>> m_controller_map;
  ug_container* m_container;
  TwAudioMaster* m_master;
};

namespace tw {
// Registers the three DSP patch parameters (ids 20, 21, 22).
void RegisterDspPatchParameters();

// The document side's writers of what the DSP twins read. Not on the audio
// thread.
// A "meta" message with the list parsed into a block, to the parameter
// with this handle in master's UI-to-DSP queue; false when it was dropped.
bool SendEnumListMeta(TwAudioMaster* master, int32_t handle, const std::string& list);
// A text value: in the message when every holder has room for it (or when
// there is no engine), else through a TextBlock of master's hand-over;
// *sent (when asked) names the block, which the caller cancels
// (HandOver::Cancel) when the message is dropped.
void WriteTextValue(my_output_stream& out, TwAudioMaster* master, const std::string& text,
                    HandOverBlock** sent = nullptr);
}  // namespace tw
