// CContainer: a module that holds other document objects.
//
// Every project's root object is a container; the plug-in's top module is
// the root's first enabled container child; containers nest to any depth.
// A container owns its children (modules, wires, panel boxes; wires always
// after all others), keeps its view geometry, the skin name, three
// switches ("Controls on Parent", "Controls on Module", "Ignore Program
// Change") and, for the root and for containers holding a "Patch Select"
// module (or whose stream brought one), its patch memory.
//
// Stream (read only; v = file version), after the module part:
//   v <= 9   an object list of children;
//   v >= 10  v > 95269: the patch memory object; v < 95321: int32 child
//            count; then children until the count is reached or a null
//            object (95321 on: the list always ends with a null object);
//   v > 94950 panel rectangle; panel and structure window rectangles;
//   v > 27 two scroll positions; v > 8 int32 view flags; v > 47 skin
//   name; 49 < v < 95270 old program names (string array) and the
//   current program; v > 94950 hide-spare byte; v < 94811 the type
//   becomes "Container".
// Old forms: in v <= 9 lists, old panel boxes become CPanelBox2 children
// (type "Panel Group", same title and panel rectangle); before v 45, old
// lines become CLine2 wires between the same two pins, listed by the pins
// that listed the old line. Other objects that are not document objects
// are dropped.
// A wire whose pins are missing, the same, or not of this container or its
// modules joins nothing and is dropped: it is taken off every pin that
// lists it and deleted.
//
// Programs: the container's chunk is its patch memory (the one it uses:
// its own, else the nearest enclosing container's) in the program-chunk
// layout (ProgramChunk.h): program names, the value texts of its chunk
// parameters (ListChunkParameters) and the per-patch values of every
// patch parameter. Its files carry the project's unique id as fxID.
//
// Threads: GUI thread, or the host's thread while loading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "project/CUG.h"
#include "project/app/doc/CPatchManager.h"
#include "project/app/doc/CUG_with_patches.h"
#include "project/variable.h"

class CLine;
class CPanelBox;
class CTonewrightDocBase;
class parameter_cug_xtra;

class CContainer : public CUG_with_patches {
  DECLARE_SERIAL(CContainer)

public:
  explicit CContainer(Module_Info* type = nullptr);
  ~CContainer() override;

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  void Attach(CDocOb* parent) override;
  CTonewrightDocBase* GetDocument() override;
  void SetDocument(CTonewrightDocBase* doc) { m_document = doc; }
  CPatchManager* GetPatchManager() override;
  void AddPatchPin(CPlug2* pin) override;
  void RemoveChild(CDocOb* child) override;
  // Sets the selection of every child but except.
  void SelectAllExcept(bool selected, CDocOb* except) override;
  bool HidesSparePlugs() override { return m_hideSpare; }
  void SelectProgram(int32_t program) override;
  tw::Rect GetRect(int32_t kind) override;
  void SetRect(int32_t kind, const tw::Rect& r) override;
  // The module part's parameters (pins, "Title", "Skin", "Program",
  // "Program Name"), then those of the panel controls (ListHostParameters).
  GenericIterator<generic_parameter>* CreateParameterIterator() override;
  // "Controls on Parent", "Controls on Module", "Ignore Program Change".
  bool GetFeatureInfo(int index, feature_info& info) override;
  // A switch changed: the parent rebuilds its panel, or (program changes)
  // a running engine is rebuilt, since patch ownership below depends on it.
  void OnFeatureChanged(generic_feature* value) override;
  tw::Rect GetViewWindowRect(int32_t kind) override;
  void SetViewWindowRect(int32_t kind, const tw::Rect& r) override;
  // Fills a view of this container (the builder of its document's panel
  // services); nothing in a document without a panel.
  void OpenPanel(CVisualOb* view) override;
  // The scroll position stored for a view kind (panel 128, else the
  // structure view).
  void GetScrollPosition(int32_t kind, int32_t& x, int32_t& y) const override;
  void SetScrollPosition(int32_t kind, int32_t x, int32_t y);

  // --- views ---
  // On the panel: a control frame when "Controls on Parent" is set, else
  // nothing; other views: the module's (CUG::CreateVisualObject).
  CVisualOb* CreateVisualObject(int32_t kind) override;
  // The container's controls inside ob: on the panel with "Controls on
  // Parent", in the structure view with "Controls on Module": an
  // auto-sizing group holding each child's panel object, in list order.
  void AddPanelContents(CVisualOb* ob) override;
  // The module's frame contents (with the program selector when the
  // container holds "Patch Select"), then the controls when "Controls on
  // Module" is set, then NC_SPARE_FLAG with the hide-spare flag's address.
  void PopulateVisualObject(CVisualOb* frame) override;
  // The contents of a view of this container: each child's visual object
  // for kind, in list order, added to view as an owned child at the back
  // (children that show nothing in that kind are left out). True when a
  // child has the type "Patch Select".
  bool AddChildVisualObjects(CVisualOb* view, int32_t kind);

  // --- children ---
  // A wire goes to the end of the list, every other object to the front.
  void AddChild(CDocOb* child);
  void InsertChild(CDocOb* child);
  const std::vector<CDocOb*>& GetChildren() const { return m_children; }
  // The visitor visits this container, then each child in list order; a
  // child container hands the visitor on to its own children, so every
  // document object below is visited once. A visit may change the list
  // (a reloaded module drops wires): children that left it meanwhile are
  // not visited.
  void AcceptVisitor(NodeVisitor& visitor);
  bool HasPatchSelect() const;
  // The container's IO module: the first child whose type has flag 0x4,
  // else a new "IO Mod" placed at (20, 20, 40, 40) in the structure view.
  CUG* AddIoModule();
  bool ProgramsApply();
  // The program of this container and everything below: the patch memory
  // selects it, the "Program" parameter and then (with NC_PROGRAMS) the
  // "Program Name" parameter tell their listeners, every module child
  // selects it, and NC_PROGRAMS goes out once more.
  void SetProgram(int32_t program);
  // The same for a program the engine selected (MIDI): the patch memory's
  // program cell holds it already, so nothing is written and nothing is
  // sent back to the engine.
  void FollowProgram(int32_t program);
  // The current patch of the patch memory in use (0 without one).
  int32_t GetCurrentProgram();
  // The name of the current program, and renaming it (NC_PROGRAMS).
  CString GetProgramName() override;
  void SetProgramName(const CString& name) override;
  // Names a patch; when it is the current one the "Program" and "Program
  // Name" parameters tell their listeners.
  void SetPatchNameAt(int32_t program, const CString& name);
  // Copies the current program into programs first..last, naming each
  // "(Copy n) <name of the current program at that moment>": the patch
  // parameters' values and the values of every panel control that keeps
  // one per program.
  void CopyPatch(int32_t first, int32_t last) override;

  // --- programs as one block ---
  // A container answers no context-menu command, but does answer its
  // program selector: the program and bank file commands, a program chosen
  // from the list of programs and the copy of programs.
  void OnCommand(int32_t id) override;
  // The project's four-character unique id (0 outside a document).
  int32_t GetFxId() override;
  // The program chunk of the patch memory in use (the current program
  // alone, or all 128); an empty chunk without patch memory. The block
  // stays valid until the next call.
  int32_t GetChunk(void** data, bool program) override;
  // Reads a chunk of any accepted tag. A damaged or truncated chunk, or one
  // of an unknown tag, changes nothing and answers false.
  bool SetChunk(const void* data, size_t length, bool program) override;
  // The same; a refused chunk (nothing changed) says why in refusal.
  bool SetChunk(const void* data, size_t length, bool program, std::string& refusal);
  // NC_PROGRAMS, then the "Program Name" parameter tells its listeners.
  void OnProgramChanged() override;
  // The parameters of the panel controls in and below this container, in
  // the order the chunk lists them: those the host may automate first, each
  // group by name (byte-wise; equal names in walk order).
  void ListChunkParameters(std::vector<generic_parameter*>& list);

  CPatchManager* GetOwnPatchManager() const { return m_patchManager.get(); }
  // The patch memories of this container and of every container inside
  // it take in what the engine took itself since (CPatchManager).
  void TakeEngineNews();
  bool IgnoresProgramChange() { return m_ignoreProgramChange.GetValue(); }
  void SetIgnoreProgramChange(bool on) { m_ignoreProgramChange.SetValue(on); }
  int32_t GetViewFlags() const { return m_viewFlags; }
  const CString& GetSkinName() const { return m_skinName; }
  // Stores the skin's name and tells the listeners (NC_SKIN).
  void SetSkin(const CString& name);
  // The parameters of the panel controls in and below this container (the
  // walk does not enter containers that ignore program changes), appended
  // in walk order: the container's own parameters for the host.
  void ListHostParameters(std::vector<generic_parameter*>& list);
  // "Skin", "Program" or "Program Name" (parameter_cug_xtra kinds 0..2).
  parameter_cug_xtra* GetExtraParameter(int32_t kind) const;

  // After a project is read, before it is attached and initialised: holds
  // the pins of this container (when it is the root) and of every module
  // below it against their types' pin tables (CUG::TakeStrayPins,
  // CUG::AddMissingPins; the wires of dropped pins go with them), then
  // drops every wire below it that joins two inputs or two outputs, or an
  // end that is gone, and holds every rectangle (panel and structure
  // places, view windows) to kMaxCoordinate. Each change is described in
  // notes.
  void MendLoadedStructure(std::vector<std::string>& notes);
  // The farthest a stored coordinate may lie from 0: far beyond any screen,
  // and near enough that the panel's sums of places and sizes stay within
  // int.
  static constexpr int32_t kMaxCoordinate = 100000;

protected:
  bool AddsMissingTablePins() override { return false; }

private:
  void SelectProgramFrom(int32_t program, bool follow);
  void DropBrokenWire(CDocOb* wire);
  static void MendPinsOf(CUG& module, std::vector<std::string>& notes);
  void MendModulePins(std::vector<std::string>& notes);
  void MendWires(std::vector<std::string>& notes);
  void MendRects(std::vector<std::string>& notes);
  // Whether the pin belongs to this container or one of its modules.
  bool HoldsPlug(CPlug2* pin) const;
  // Old forms of very old files become their present classes.
  void AdoptOldPanelBox(const CPanelBox& old);
  void AdoptOldLine(const CLine& old);

  int32_t m_viewFlags = 0;
  CTonewrightDocBase* m_document = nullptr;
  tw::Rect m_panelWindow{30, 30, 530, 330};
  tw::Rect m_structureWindow{0, 0, 500, 400};
  tw::Rect m_panelRect{};
  int32_t m_panelScroll[2] = {0, 0};
  int32_t m_structureScroll[2] = {0, 0};
  CString m_skinName = "default";
  std::vector<CDocOb*> m_children;
  bool m_hideSpare = false;
  variable_addin<bool, MetaData_none> m_controlsOnParent{this};
  variable_addin<bool, MetaData_none> m_controlsOnModule{this};
  variable_addin<bool, MetaData_none> m_ignoreProgramChange{this};
  std::unique_ptr<CPatchManager> m_patchManager;
  bool m_initialising = false;
  parameter_cug_xtra* m_extra[3] = {nullptr, nullptr, nullptr};  // owned by the module part
};

namespace tw {
// Registers CContainer with the class library and as the document class
// of the "Container" module type.
void RegisterContainerClass();
}  // namespace tw
