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
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "project/CDocOb.h"
#include "project/app/PersistenceRegistry.h"
#include "project/app/UiMessageReceiver.h"

class CContainer;
class CPlug2;
class my_output_stream;
class my_input_stream;
class CPatchManager;
class TwAudioMaster;

// One pin's values, one per patch.
class PatchParameter_base : public tw::persistent_object, public ui_msg_target, public tw::IUiMessageReceiver {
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
  void WriteInit(my_output_stream& out);
  virtual void WriteValue(my_output_stream& out) = 0;
  virtual void WriteMeta(my_output_stream& out) = 0;
  // Reads a value of a "ppc" message into the patch in use (texts ignore
  // the message's value).
  virtual void ReadValue(my_input_stream& in) = 0;

  // Messages to the DSP twin; nothing while the owner container has no
  // running graph.
  void SendValueToDsp(int flag);
  void SendControllerToDsp();
  // From the DSP twin: "ppc" (a value from the host or a controller) and
  // "lern" (the learnt controller id, answered with "CCID").
  void OnUiMessage(int32_t id, my_input_stream& strm) override;
  // True while a value is being stored that must not be reported back to
  // the host (patch selection, host values coming back from the DSP side).
  bool IsUpdating() const { return m_updating; }
  void SetManager(CPatchManager* m) { m_manager = m; }

  // The patch whose value is in use.
  int32_t SlotInUse() const { return m_ignoreProgramChange ? 0 : m_selected; }

  int32_t m_id = 0;
  CPlug2* m_plug = nullptr;
  int32_t m_plugIndex = 0;
  CString m_name;
  bool m_ignoreProgramChange = false;
  bool m_hiddenFromHost = false;
  int32_t m_controllerId = -1;

protected:
  TwAudioMaster* RunningMaster() const;
  int32_t m_selected = 0;
  bool m_updating = false;
  CPatchManager* m_manager = nullptr;
};

template <class T>
class PatchParameter : public PatchParameter_base {
public:
  PatchParameter() : m_values(kPatches, T{}) {}
  void Serialize(CArchive& ar) override;
  int32_t GetPersistenceId() const override;
  int32_t GetDspPersistenceId() const override;
  void CopyPatch(int32_t source, int32_t first, int32_t last) override;
  void WriteValue(my_output_stream& out) override;
  void WriteMeta(my_output_stream& out) override;
  void ReadValue(my_input_stream& in) override;
  T GetValue() const { return m_values[static_cast<size_t>(SlotInUse())]; }
  const std::vector<T>& Values() const { return m_values; }
  std::vector<T>& Values() { return m_values; }

private:
  std::vector<T> m_values;
};

class CPatchManager : public CObject, public ui_msg_target {
  DECLARE_SERIAL(CPatchManager)

public:
  explicit CPatchManager(CContainer* owner = nullptr);
  ~CPatchManager() override;

  void Serialize(CArchive& ar) override;

  int32_t GetCurrentPatch() const { return m_current; }
  void SetCurrentPatch(int32_t n);
  void CopyPatch(int32_t first, int32_t last);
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

  CContainer* GetOwner() const { return m_owner; }
  void SetOwner(CContainer* owner) { m_owner = owner; }

private:
  int32_t m_current = 0;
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
