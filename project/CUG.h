// CUG: the document object of one module instance.
//
// A module holds its pins (kept sorted by pin index; equal indexes in
// insertion order), its title (a text holder, also its "Short Name"
// feature), its disabled flag, its rectangle in the structure view and the
// parameters it owns ("Title" first). Made with a module type, it builds one
// pin per entry of the type's pin table; made by class name for the reader,
// it gets everything from the stream.
//
// Pin classes made for a pin description (first match decides):
//   direction 2 (container IO)  CPlugIO2
//   flag 0x400 (GUI pin)        CPlugFeature4
//   flag 0x4 (renamable)        CPlugNameable
//   any other                   CPlug2
//
// Stream (read only; v = file version):
//   v > 36: the CDocOb part (module type);
//   the pin list (count, then each pin as a class-tagged object);
//   the title (text);
//   v <= 7: int32 legacy type id;
//   int16 disabled flag;
//   v > 36: the structure rectangle (four int32).
// Once the module type is known, a pin whose index lies past the type's
// pin table is refused (the type's table is final only when its classes
// are available).
//
// The module's link to the DSP graph, its commands and its views come with
// the graph build; the slots are here so subclasses override them in order.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/lock_free_fifo.h"
#include "project/CDocOb.h"
#include "project/variable.h"

class CPlug2;
class ug_base;
struct InterfaceObject;

class CUG : public CDocOb, public Refreshable {
  DECLARE_SERIAL(CUG)

public:
  explicit CUG(Module_Info* type = nullptr);
  ~CUG() override;

  void Serialize(CArchive& ar) override;

  // --- slots CUG adds ----------------------------------------------------------
  // "{AUTO}" becomes the names of the wired spare pins joined by ",", or
  // "<none>"; other texts are returned unchanged.
  virtual CString ExpandAutoEnumList(const CString& text);
  virtual void AddToDspContainer(void* dspContainer, void* patchContainer) { (void)dspContainer, (void)patchContainer; }
  virtual ug_base* CreateDspObject() { return nullptr; }
  virtual void RemovePlug(CPlug2* plug);
  virtual void OnPlugsChanged(CPlug2* plug);
  virtual void SendPlugValueToDsp(CPlug2* plug) { (void)plug; }
  virtual int32_t RoutePlugQuery(CPlug2* plug, CPlug2* sender, int32_t code) {
    (void)plug, (void)sender, (void)code;
    return 0;
  }
  virtual void OnLineAdded(CPlug2* plug) { (void)plug; }
  virtual void OnLineRemoved(CPlug2* plug);
  virtual void BindUiVariable(int32_t pinIndex, void* binder) { (void)pinIndex, (void)binder; }
  virtual void SelectProgram(int32_t program) { (void)program; }
  virtual void ReleaseDspObject() {}
  virtual bool IsDisabled();
  // Shows the DSP twin's sort order, voice and polyphony as the caption
  // (NC_TITLE with the caption; the title itself stays). Nothing without a
  // DSP object.
  virtual void UpdateDebugCaption();
  virtual bool WantsHiddenMidi() { return false; }
  void Refresh() override {}

  // --- CDocOb slots ------------------------------------------------------------
  void Init(bool loaded) override;
  void Delete() override;
  tw::Rect GetRect(int32_t kind) override;
  void SetRect(int32_t kind, const tw::Rect& r) override;
  CString GetTitle() override { return m_title.GetValue(); }
  void SetTitle(const CString& title) override { m_title.SetValue(title); }
  void RefreshFeaturePlugs() override {}
  GenericIterator<generic_parameter>* CreateParameterIterator() override;
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureChanged(generic_feature* value) override;

  // --- pins --------------------------------------------------------------------
  CPlug2* CreatePlug(int32_t pinIndex, const InterfaceObject& description);
  void InsertPlug(CPlug2* plug);
  void AddPlug(CPlug2* plug);
  CPlug2* GetPlug(int n) const;
  int GetPlugCount() const { return static_cast<int>(m_plugs.size()); }
  const std::vector<CPlug2*>& GetPlugs() const { return m_plugs; }
  CPlug2* FindPlug(int32_t direction, int32_t datatype, int n);
  CPlug2* FindPlugByName(const CString& name);
  CPlug2* FindLastIoPlug();
  CPlug2* FindMidiInputPlug();
  CPlug2* FindMidiOutputPlug();
  int CountAudioPlugs(int32_t direction);
  void CreateFeaturePlugs();
  void UpdateFeaturePlugs();
  void UpdateAutoEnumLists();
  // Whether the parent hides spare pins.
  bool ContainerHidesSpares() { return m_parent && m_parent->HidesSparePlugs(); }

  // The debug caption: sort order ("?" while unsorted), "v<voice> " for a
  // voice module, then the title; "+" in front of a polyphonic module's
  // caption, "*" when it also has module flag 0x4000.
  static CString DebugCaption(const CString& title, int32_t sortOrder, int32_t voice, uint32_t moduleFlags);

  // --- other -------------------------------------------------------------------
  bool CopySettingsFrom(CUG* other);
  void ToggleDisabled();
  bool GetDisabledFlag() const { return m_disabled; }
  void SetDisabledFlag(bool disabled) { m_disabled = disabled; }
  // Parameters the module owns (deleted with it), in insertion order.
  void AddOwnedParameter(generic_parameter* p) { m_parameters.push_back(p); }
  const std::vector<generic_parameter*>& GetOwnedParameters() const { return m_parameters; }
  variable_addin<CString, MetaData_filename>& GetTitleHolder() { return m_title; }
  ug_base* GetDspObject() const { return m_dsp; }
  void SetDspObject(ug_base* dsp) { m_dsp = dsp; }

protected:
  void NotifyParentPlugsChanged();
  void BuildPlugsFromType();

  std::vector<generic_parameter*> m_parameters;
  ug_base* m_dsp = nullptr;
  std::vector<CPlug2*> m_plugs;
  variable_addin<CString, MetaData_filename> m_title;
  bool m_disabled = false;
  tw::Rect m_structureRect{0, 0, 20, 20};
};
