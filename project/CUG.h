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
// A pin whose index lies past the type's pin table stays: it has the
// shared empty description (CPlug2::GetPinDescription), so a project saved
// with a type that had more pins still loads.
//
// The DSP link: while the engine runs, a module has a twin in the DSP
// graph, a ug_base made by its module type. CreateDspObject makes it
// (nothing for a disabled module or one inside a disabled container), gives
// it plugs built from the module's pins and keeps it; AddToDspContainer
// puts it into a DSP container and names its patch container (the
// container whose patch memory it serves); ReleaseDspObject forgets it when
// the engine goes (the engine owns and deletes DSP objects). The engine
// sees the module's pins through a CugDspDocument, which the graph build
// under way keeps alive for as long as the graph (tw::DspBuildScope).
// Subclasses that make more than one DSP object override CreateDspObject
// and AddToDspContainer and call the base first.
//
// Commands (OnCommand): 34913 taken, 34918 toggles the disabled flag,
// 34920 notifies the DSP twin (code 0), 34926 opens the automation view,
// 34927..35126 set the "Program" parameter to 0..199; others go to CDocOb.
//
// Threads: GUI thread, or the host thread that builds the engine while no
// block runs on the graph being built.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

#include <memory>
#include <string>

#include "engine/graph/DocumentLink.h"
#include "base/Iterator.h"
#include "engine/master/lock_free_fifo.h"
#include "project/CDocOb.h"
#include "project/variable.h"

class CPlug2;
class CPlugIO2;
class CUG;
class TwAudioMaster;
class UPlug;
class ug_base;
class ug_container;
struct InterfaceObject;

// What the engine sees of one document module while its DSP twin exists:
// the pins that have a DSP plug (CUG::GetDspPlugIndex), their value texts,
// the message handle, the title and the refresh hook.
class CugDspDocument : public tw::IDspDocument {
public:
  CugDspDocument(CUG* module, TwAudioMaster* master);
  int GetPinCount() const override { return static_cast<int>(m_pins.size()); }
  tw::DocPin GetPin(int index) const override;
  int32_t GetMessageHandle() const override;
  std::string GetTitle() const override;
  bool PlugsFromModule() const override;
  bool GetStaticPlugDescription(int index, InterfaceObject& out) const override;
  std::string GetPinEnumList(int index) const override;
  Refreshable* GetRefreshable() override;
  tw::IControlValues* GetControlValues() override;
  TwAudioMaster* GetAudioMaster() override { return m_master; }
  void* KeptState(size_t bytes) override;
  tw::TimedCell* GetProgramCell() override;
  CUG* GetModule() const { return m_module; }

private:
  CUG* m_module;
  TwAudioMaster* m_master;
  std::vector<CPlug2*> m_pins;  // pins that have a DSP plug, in pin order
};

namespace tw {

// The engine build under way: the master the new DSP objects belong to and
// the keeper of the engine's views of the modules (they must outlive the
// graph's teardown, which may still read them).
class IDspBuild {
public:
  virtual ~IDspBuild() = default;
  virtual TwAudioMaster* GetAudioMaster() = 0;
  virtual CugDspDocument* AdoptLink(std::unique_ptr<CugDspDocument> link) = 0;
};

// Installs a build for the calling thread while it lives (builds nest:
// the previous one comes back).
class DspBuildScope {
public:
  explicit DspBuildScope(IDspBuild* build);
  ~DspBuildScope();
  DspBuildScope(const DspBuildScope&) = delete;
  DspBuildScope& operator=(const DspBuildScope&) = delete;
  // The calling thread's build, or null.
  static IDspBuild* Current();

private:
  IDspBuild* m_previous;
};

}  // namespace tw

// A DSP object and its voice clones: First starts at the given object, Next
// follows the next-clone reference.
class it_ug_clones : public GenericIterator<ug_base> {
public:
  explicit it_ug_clones(ug_base* first) : m_first(first) {}
  void First() override { m_current = m_first; }
  void Next() override;
  bool IsDone() override { return m_current == nullptr; }
  ug_base* CurrentItem() override { return m_current; }

private:
  ug_base* m_first;
  ug_base* m_current = nullptr;
};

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
  // The list text of one of the module's pins, given its description's
  // list: ExpandAutoEnumList of it, unless the module makes the pin's list
  // itself (a SoundFont's banks and presets).
  virtual CString ExpandPlugEnumList(CPlug2* plug, const CString& text) {
    (void)plug;
    return ExpandAutoEnumList(text);
  }
  // Makes the DSP object (CreateDspObject through the slot), adds it to
  // dspContainer and names patchContainer as its patch container; links IO
  // partners' plugs for IO modules; applies the pins' value texts.
  virtual void AddToDspContainer(ug_container* dspContainer, ug_container* patchContainer);
  // Makes, stores and returns the DSP object (null when disabled, or when
  // the type makes none; a disabled module leaves the stored one as it was).
  virtual ug_base* CreateDspObject();
  // The link the new DSP object reads its document through; a module whose
  // DSP twin looks for an interface of its document returns a link that
  // implements it.
  virtual std::unique_ptr<CugDspDocument> MakeDspLink(TwAudioMaster* master);
  virtual void RemovePlug(CPlug2* plug);
  virtual void OnPlugsChanged(CPlug2* plug);
  // A pin's value text goes to its DSP plug when the pin follows its
  // connected output (flag 0x20), or when nothing live drives an input or
  // parameter.
  virtual void SendPlugValueToDsp(CPlug2* plug);
  // Queries that a non-input pin passes to its owner: 53 binds a GUI
  // output's control, 54 detaches it.
  virtual int32_t RoutePlugQuery(CPlug2* plug, CPlug2* sender, int32_t code);
  virtual void OnLineAdded(CPlug2* plug) { (void)plug; }
  virtual void OnLineRemoved(CPlug2* plug);
  // The container IO pin on the other side of the boundary from pin, one
  // of this module's IO pins getting its first wire; the two are linked
  // then. Null (the base): no partner is found, the pin stays unpaired.
  virtual CPlugIO2* FindIoPartner(CPlugIO2* pin) {
    (void)pin;
    return nullptr;
  }
  // A GUI pin of a pin-table module about to make its holder or control
  // (binder: the pin as a CPlug2*; a plain GUI pin read from a stream asks
  // when it is initialised); the module may hand it a member instead.
  virtual void BindUiVariable(int32_t pinIndex, void* binder) { (void)pinIndex, (void)binder; }
  virtual void SelectProgram(int32_t program) { (void)program; }
  virtual void ReleaseDspObject() { m_dsp = nullptr; }
  virtual bool IsDisabled();
  // Shows the DSP twin's sort order, voice and polyphony as the caption
  // (NC_TITLE with the caption; the title itself stays). Nothing without a
  // DSP object.
  virtual void UpdateDebugCaption();
  virtual bool WantsHiddenMidi() { return false; }
  void Refresh() override {}

  // --- CDocOb slots ------------------------------------------------------------
  void OnCommand(int32_t id) override;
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
  // Views: null where the type is not shown (type flag 128 panel, 256
  // structure); a module frame unless the module is a panel control on the
  // panel, where it gets the type's own GUI object (type flag 0x2000) or a
  // control frame.
  CVisualOb* CreateVisualObject(int32_t kind) override;
  // Fills a module frame: the title bar (three blanks on the panel when
  // "Show Title On Panel" is "0"), then, in the structure view, one label
  // per visible pin.
  void PopulateVisualObject(CVisualOb* frame) override;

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

  // --- DSP link ----------------------------------------------------------------
  // The position of a pin among those that have a DSP plug: unused spares
  // and GUI pins without both 0x8000 and 0x400 do not count (the pin
  // itself is not skipped); -1 when the pin is not the module's.
  int GetDspPlugIndex(CPlug2* plug) const;
  // The DSP object's plug for a pin, or null (no DSP object, no such plug).
  UPlug* GetDspPlug(CPlug2* plug) const;
  // Posts a notification to the DSP object and every voice clone of it.
  void NotifyDspObjects(int code, int value);
  // Whether a pin has a plug on the DSP object.
  static bool HasDspPlug(CPlug2* plug);

  // --- other -------------------------------------------------------------------
  bool CopySettingsFrom(CUG* other);
  void ToggleDisabled();
  bool GetDisabledFlag() const { return m_disabled; }
  void SetDisabledFlag(bool disabled) { m_disabled = disabled; }
  // Parameters the module owns (deleted with it), in insertion order.
  void AddOwnedParameter(generic_parameter* p) { m_parameters.push_back(p); }
  const std::vector<generic_parameter*>& GetOwnedParameters() const { return m_parameters; }
  variable_addin<CString, MetaData_filename>& GetTitleHolder() { return m_title; }

  // --- a stored pin list held against the type's pin table ----------------------
  // A project read from a stream names its pins itself, and the module's
  // DSP and document code reads pins by their place in the table. After a
  // project is read (before it is initialised) its loader holds each
  // module's pins against the table: TakeStrayPins takes out of the list
  // the pins that stand for no entry (an index past the table) or repeat
  // an entry that may not repeat (only spares, flag 0x8, and added pins,
  // 0x40, may) and returns them for the loader to unwire and delete;
  // AddMissingPins then adds, with its default value, a pin for every
  // entry no pin stands for (spares and added pins excepted: there may be
  // none of them, and an unused spare makes no DSP plug; containers
  // excepted, see AddsMissingTablePins).
  // Each change is described in notes. Modules whose pins are not their
  // type's table (add-on modules) are left alone.
  std::vector<CPlug2*> TakeStrayPins(std::vector<std::string>& notes);
  void AddMissingPins(std::vector<std::string>& notes);
  // "Module 'title' (type id)", for load messages.
  std::string DescribeForLoad();

  ug_base* GetDspObject() const { return m_dsp; }
  void SetDspObject(ug_base* dsp) { m_dsp = dsp; }
  // The block its DSP modules keep from one engine to the next
  // (tw::IDspDocument::KeptState): made with every byte zero on first use,
  // made anew (zero again) when asked with another size. Build thread.
  void* KeptDspState(size_t bytes);
  // The current-program cell of the patch memory this module selects
  // programs in (a "Patch Select"), or null.
  virtual tw::TimedCell* GetProgramCell() { return nullptr; }

protected:
  void NotifyParentPlugsChanged();
  void BuildPlugsFromType();
  // False for modules whose pin list is not their type's pin table.
  virtual bool PinsFollowTypeTable() { return m_type != nullptr; }
  // False where missing table pins are not made up at load (a container:
  // its IO pins come in pairs with its IO module's, and it finds its
  // parameter pins by name, so stored containers often hold only IO pins).
  virtual bool AddsMissingTablePins() { return true; }

  std::vector<generic_parameter*> m_parameters;
  ug_base* m_dsp = nullptr;
  // The kept block's storage: plain bytes, zero when made, aligned for any
  // plain type (a copy of std::max_align_t would leave its padding unset).
  struct alignas(std::max_align_t) KeptChunk {
    std::byte bytes[sizeof(std::max_align_t)];
  };
  std::vector<KeptChunk> m_keptDspState;
  size_t m_keptDspBytes = 0;
  // The engine's view of the module when no build keeps it.
  std::unique_ptr<CugDspDocument> m_ownLink;
  std::vector<CPlug2*> m_plugs;
  variable_addin<CString, MetaData_filename> m_title;
  bool m_disabled = false;
  tw::Rect m_structureRect{0, 0, 20, 20};
};
