// CPatchManager: a container's program memory on the document side.
//
// Up to 128 patches: a name per patch (only names that were set are kept;
// others read "Patch %3d") and, for every pin with patch memory, one value
// per patch held by a PatchParameter. The current patch selects which
// value each parameter's pin shows. The root container's patch memory is
// what the host sees as the plug-in's programs.
//
// Patch indexes come from hosts, files and controllers: SetCurrentPatch and
// CopyPatch ignore indexes outside 0..127, and a stored current patch or
// name index outside that range is not taken over.
//
// Stream (read only; v = file version): int32 current patch; int32 count
// of named patches, then (int32 index, text) pairs; from 95311 on the
// parameters: each an int32 document persistence id and the object's
// record, created through the persistence registry. From 95321 on the list
// ends with a negative id; 95311 to 95320 give a count first (a negative
// id still ends it early). An id the registry does not know leaves the
// rest unreadable: the load fails with the archive's bad-class error. A
// second parameter under an id already present is dropped.
//
// Host view: each parameter offers its value as a normalised 0..1 position
// and a display text (float: lo..hi of its pin's range; list: the entries
// of its pin's enum list; text: no position), and a value variable that
// follows the patch in use. The host adapter attaches to that variable and
// is told of every change; IsUpdating says whether the change must not go
// back to the host (a patch being selected, a host value returning from
// the DSP side).
//
// Timeline: a float or list parameter's value of every patch is the newest
// write to it (tw::TimedValues: the document's half and the engine's, each
// with its ticket), and so is the manager's current patch (its program
// cell): what the DSP twin takes from MIDI or the host goes into the
// engine's half of the patch it plays at once, so the document, a chunk
// and the host read it without waiting, and a document write made later
// wins over it whatever order the two threads apply them in.
//
// Threads: GUI thread only, except the cells and the news slot (the twin
// writes the engine's halves and the news on the audio thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "project/CDocOb.h"
#include "engine/graph/ValueNews.h"
#include "engine/graph/WriteTimeline.h"
#include "project/app/doc/TimedValues.h"
#include "engine/patchmem/PersistenceRegistry.h"
#include "project/app/UiMessageReceiver.h"
#include "project/app/doc/panel/ControlOb.h"
#include "project/has_features.h"
#include "project/variable.h"

class CContainer;
class CPlug2;
class my_output_stream;
class my_input_stream;
class CPatchManager;
class TwAudioMaster;
namespace tw {
class HandOverBlock;
}

// One pin's values, one per patch.
class PatchParameter_base : public tw::persistent_object,
                            public has_features,
                            public ui_msg_target,
                            public tw::IUiMessageReceiver {
public:
  static constexpr int kPatches = 128;
  ~PatchParameter_base() override = default;

  // The base record (id, pin, name, flags) and then the values.
  virtual void Serialize(CArchive& ar);
  virtual int32_t GetPersistenceId() const = 0;
  virtual int32_t GetDspPersistenceId() const = 0;
  // Shows patch n's value (patch 0 when program changes are ignored) and
  // sends it to the DSP twin as "ppc" with flag 1.
  virtual void SelectPatch(int32_t n);
  // Copies patch source into patches first..last (nothing when last <
  // first; indexes outside 0..127 are skipped).
  virtual void CopyPatch(int32_t source, int32_t first, int32_t last) = 0;

  // The "init" payload after the manager's header: DSP id, own handle,
  // module handle, plug index, controller id, value in use, meta data.
  // With master given, a long text goes through its hand-over.
  void WriteInit(my_output_stream& out, TwAudioMaster* master = nullptr);
  virtual void WriteValue(my_output_stream& out) = 0;
  // The value for the DSP twin of master's graph; *sent names a block a
  // text had to take (HandOver.h), else null.
  virtual void WriteValueTo(my_output_stream& out, TwAudioMaster* master, tw::HandOverBlock** sent) {
    (void)master;
    *sent = nullptr;
    WriteValue(out);
  }
  virtual void WriteMeta(my_output_stream& out) = 0;
  // Reads a value of a "ppc" message into the patch in use and the value
  // variable (texts ignore the message's value).
  virtual void ReadValue(my_input_stream& in) = 0;

  // --- the host's view ---
  // Stores the value at position x (0..1; values outside are clamped) in
  // the patch in use and the value variable, and sends it to the DSP twin.
  // Texts have no position: nothing happens.
  virtual void SetNormalized(float x) = 0;
  // The value in use as a position 0..1 (texts: 0).
  virtual float GetNormalized() = 0;
  virtual CString GetDisplayText() = 0;
  virtual bool IsAutomatable() { return true; }
  // True: every change is reported to the host, even one it made itself.
  virtual bool ReportsHostChanges() { return false; }
  virtual bool IsHiddenFromHost() { return m_hiddenFromHost.GetValue(); }
  // The variable that holds the value in use; it notifies its controls on
  // every change of that value.
  virtual generic_variable* GetValueVariable() = 0;
  // Puts the value in use into the value variable (notify: tell its
  // controls and the bound pin; the updating flag is set meanwhile).
  virtual void SyncValueVariable(bool notify) = 0;
  // The panel widget that edits the value in use, made by the panel's
  // widget maker and bound to the pin's holder, so an edit lands in the
  // patch in use and goes to the DSP side: a float shows as text in a text
  // label, a list in a list entry, a text in a text label. Null for a
  // parameter bound to no holder, or when the maker has no such widget.
  // The caller owns the widget.
  virtual CVisualOb* CreateControl(control_ob::IWidgetFactory& widgets) = 0;

  // Binds to the value holder of the pin (a GUI pin's holder; pins without
  // one, or with one of another kind, stay unbound) and pushes the value in
  // use into it. From then on an edit of the pin's value goes into the
  // patch in use and to the DSP twin, and the pin shows every value that
  // comes into the patch in use.
  virtual void BindToVariable(generic_feature* variable) = 0;

  // Messages to the DSP twin; nothing while the owner container has no
  // running graph. A value message tells the twin to play the patch in use
  // as the cells hold it (flag 1: a patch was selected).
  void SendValueToDsp(int flag);
  void SendControllerToDsp();
  // "meta": the list instance sends its enum list (parsed for the DSP
  // side); the others have none to send.
  virtual void SendMeta() {}
  // From the DSP twin: "ppc" (a value from the host or a controller) and
  // "lern" (the learnt controller id, answered with "CCID").
  void OnUiMessage(int32_t id, my_input_stream& strm) override;
  // True while a value is being stored that must not be reported back to
  // the host (patch selection, host values coming back from the DSP side).
  bool IsUpdating() const { return m_updating; }
  void SetManager(CPatchManager* m) { m_manager = m; }

  // --- what the engine took itself ---
  // The DSP twin writes each value it takes (a controller, a host value it
  // applied) into the engine's half of the patch's cell and then counts it
  // here (tw::ValueNews, with whether the host gave it), so the document
  // knows to tell the value's listeners.
  const tw::ValueNews* GetNews() const { return &m_news; }
  // Tells the value variable's listeners (the host adapter, the panel) of
  // what the twin took since the last look, without sending it back to
  // the twin. GUI thread or under the document lock.
  virtual void TakeEngineNews() {}
  // The cells of the patches' values (null for texts, which only the
  // document writes).
  virtual tw::TimedCell* Cells() { return nullptr; }
  // The value in use as the host reads it, exactly as the newest write
  // left it, with a host value set off the GUI thread (pending) counted
  // when it is newer. Any thread.
  float PositionNow(const tw::PendingHostWrite* pending);
  // Every stored value's position 0..1 is computed again (its range or
  // list is known, or changed).
  virtual void RefreshPositions() {}
  // Writes a host value set off the GUI thread into the patch it was set
  // for, with its ticket, unless a newer write is there; the value in use
  // and the DSP twin follow when that is the patch in use.
  virtual void TakeHostWrite(const tw::PendingHostWrite::Value& w) { SetNormalized(w.position); }

  // The patch whose value is in use: 0 when program changes are ignored,
  // else the manager's current patch (the last selected one without a
  // manager).
  int32_t SlotInUse() const;
  // The same for the program in force in the timeline now, which the
  // document follows at its next look (CPatchManager::ProgramNow). Any
  // thread.
  int32_t SlotNow() const;
  bool IgnoresPrograms() const { return m_ignoresPrograms.load(std::memory_order_acquire); }

  // A change of a holder below tells this parameter: the controller id
  // goes to the DSP twin ("CCID"); ignoring program changes moves the value
  // in use to patch 0 (or back to the current patch) and sends it.
  void OnFeatureChanged(generic_feature* feature) override;

  int32_t m_id = 0;
  CPlug2* m_plug = nullptr;
  int32_t m_plugIndex = 0;
  variable_addin<CString, MetaData_filename> m_name{this};
  variable_addin<bool, MetaData_none> m_ignoreProgramChange{this};
  variable_addin<bool, MetaData_none> m_hiddenFromHost{this};
  // -1 none, -2 waiting for MIDI learn, else a controller id.
  variable_addin<int32_t, MetaData_none> m_controllerId{this};

protected:
  TwAudioMaster* RunningMaster() const;
  // What follows a value sent to the twin: the slot in use, the ticket of
  // the program selection in force, whether the parameter ignores program
  // changes, and (in "init") the news slot and the cells.
  void WriteDocumentStamp(my_output_stream& out, bool withNews);
  int32_t m_selected = 0;
  bool m_updating = false;
  CPatchManager* m_manager = nullptr;
  tw::ValueNews m_news;
  uint32_t m_newsSeen = 0;
  std::atomic<bool> m_ignoresPrograms{false};  // m_ignoreProgramChange, for any thread
};

namespace tw {
// The meta data that goes with each kind of patch value.
template <class T>
struct PatchMeta;
template <>
struct PatchMeta<float> {
  using type = MetaData_float;
};
template <>
struct PatchMeta<short> {
  using type = MetaData_enum;
};
template <>
struct PatchMeta<CString> {
  using type = MetaData_filename;
};
}  // namespace tw

template <class T>
class PatchParameter : public PatchParameter_base {
public:
  using Meta = typename tw::PatchMeta<T>::type;
  // Texts keep a plain list; numbers keep timed cells.
  using Store = std::conditional_t<std::is_same_v<T, CString>, std::vector<CString>, tw::TimedValues<T>>;
  PatchParameter();
  void Serialize(CArchive& ar) override;
  int32_t GetPersistenceId() const override;
  int32_t GetDspPersistenceId() const override;
  void CopyPatch(int32_t source, int32_t first, int32_t last) override;
  void WriteValue(my_output_stream& out) override;
  void WriteValueTo(my_output_stream& out, TwAudioMaster* master, tw::HandOverBlock** sent) override;
  void SendMeta() override;
  void WriteMeta(my_output_stream& out) override;
  void ReadValue(my_input_stream& in) override;
  void SetNormalized(float x) override;
  float GetNormalized() override;
  CString GetDisplayText() override;
  generic_variable* GetValueVariable() override { return &m_value; }
  CVisualOb* CreateControl(control_ob::IWidgetFactory& widgets) override;
  void SyncValueVariable(bool notify) override;
  void BindToVariable(generic_feature* variable) override;
  // The bound pin's holder changed (has_features).
  void OnFeatureValueChanged(generic_control* control) override;
  // The bound pin's meta data changed: the value variable follows it and
  // the DSP twin gets the new list.
  void OnFeatureMetaDataChanged(generic_control* control) override;
  void TakeEngineNews() override;
  tw::TimedCell* Cells() override;
  void RefreshPositions() override;
  void TakeHostWrite(const tw::PendingHostWrite::Value& w) override;
  T GetValue() const { return static_cast<T>(m_values[static_cast<size_t>(SlotInUse())]); }
  const Store& Values() const { return m_values; }
  Store& Values() { return m_values; }
  // Fills every patch with v, as a stored value.
  void StoreEveryPatch(const T& v);
  // The position 0..1 of v as the host reads it.
  float PositionOf(const T& v);
  variable_addin<T, Meta>& ValueVariable() { return m_value; }

  // Float: the value range (the pin's, else the value variable's).
  void GetRange(float& lo, float& hi);
  // List: the pin's enum list (else the value variable's), and the value in
  // use when the list holds it, else the list's first value (0 for none).
  CString GetEnumList();
  int32_t GetListedValue();

private:
  // Stores v in the patch in use, the value variable and the bound pin.
  void StoreInUse(const T& v);
  void SyncMeta();
  // The holder a panel widget edits: the bound pin's (null when unbound).
  generic_feature* ControlTarget();

  Store m_values;
  variable_addin<T, Meta> m_value;
  control_addin<T, Meta> m_bound{this};
  bool m_binding = false;
};

class CPatchManager : public CObject, public ui_msg_target {
  DECLARE_SERIAL(CPatchManager)

public:
  explicit CPatchManager(CContainer* owner = nullptr);
  ~CPatchManager() override;

  void Serialize(CArchive& ar) override;

  // The patch the document shows (it follows the program cell at its next
  // look).
  int32_t GetCurrentPatch() const { return m_current; }
  // The host or the editor selects patch n: a write of the program cell
  // (a new ticket), then the patch is shown and its values sent.
  void SetCurrentPatch(int32_t n);
  // The document shows patch n, which the engine selected (the program
  // cell holds it already): nothing is written.
  void FollowCurrentPatch(int32_t n);
  // The program in force in the timeline now: the newer half of the
  // program cell. Any thread.
  int32_t ProgramNow() const;
  tw::TimedCell* GetProgramCell() { return &m_program; }
  void CopyPatch(int32_t first, int32_t last);
  // Every parameter takes in what the engine took itself since.
  void TakeEngineNews();
  CString GetPatchName(int32_t patch) const;
  void SetPatchName(const CString& name, int32_t patch);

  // Takes the parameter; it keeps its id when free, else gets the smallest
  // free id.
  void AddParameter(PatchParameter_base* p);
  PatchParameter_base* FindParameterForPlug(const CPlug2* plug) const;
  // The parameter of a pin with patch memory, made on first call from the
  // pin's data type (0 list, 1 text, 6 float) with the pin's value in every
  // patch and the module's title as its name; null for other types.
  PatchParameter_base* GetOrCreateParameter(CPlug2* plug, int32_t plugIndex);
  const std::map<int32_t, std::unique_ptr<PatchParameter_base>>& GetParameters() const { return m_parameters; }
  // Hands each parameter the host may see (not hidden), in id order, to
  // append (which makes its host adapter).
  void ListVstParameters(const std::function<void(PatchParameter_base*)>& append) const;

  CContainer* GetOwner() const { return m_owner; }
  void SetOwner(CContainer* owner) { m_owner = owner; }

private:
  void ShowPatch(int32_t n);
  int32_t m_current = 0;
  tw::TimedCell m_program;  // the current patch as the timeline holds it
  std::map<int32_t, CString> m_names;
  std::map<int32_t, std::unique_ptr<PatchParameter_base>> m_parameters;
  CContainer* m_owner;
};

namespace tw {
// Delivers a DSP-to-UI message to the document object with that handle
// (install with CTonewrightAppBase::SetUiMessageDelivery). GUI thread.
void DeliverUiMessage(int32_t handle, int32_t id, my_input_stream& strm);

// Registers CPatchManager with the class library and the three document
// patch parameters (ids 0, 1, 6) with the persistence registry.
void RegisterPatchMemoryClasses();
}  // namespace tw
