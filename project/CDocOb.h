// The document model of tw_vst: the objects a project holds.
//
// A project is a tree of document objects read from the project stream:
// containers (CContainer) hold modules (CUG and its subclasses), wires
// (CLine2) and panel group boxes. Every module has pins (CPlug2 and its
// subclasses), which are also parameters (generic_parameter) so that the
// editor, the host-parameter layer and the patch memory treat them like any
// other value.
//
// CDocOb is the base of every document object. It gives each one
//   - a module type (Module_Info of the module registry),
//   - a place in the tree (its parent container; the parent owns it),
//   - selection, change notification (it is a Notifier2: listeners are told
//     NC_DESTROYED until they leave when it goes),
//   - features (user-settable properties by index, has_features),
//   - named parameters (HasParameters: an iterator over them),
//   - the message handle its DSP twin shares (ui_msg_target),
// and one table of virtual operations that views, the reader and the graph
// builder call without knowing the concrete class.
//
// The plug-in only reads projects: every Serialize reads and never writes;
// an archive opened for writing fails on the first read. Fields added over
// time are gated by the project's file version (FileVersion.h).
//
// What the document layer needs of the application (idle clients, help,
// properties view, engine restart) goes through the IDocumentServices
// interface below. Services belong to one document: the document gives
// them to its root container, and every object reaches them by walking up
// to that root (tw::DocumentServices(object)), so two plug-in instances in
// one host never reach each other's application. While a project is being
// read, objects not yet attached use the services of the reading scope
// (ProjectLoadScope); an object outside any document gets a default that
// does nothing.
//
// Threads: GUI thread (editor, idle processing, project loading) only.
#pragma once

#include <cstdint>

#include "base/Notifier.h"
#include "project/ParamIterators.h"
#include "project/has_features.h"
#include "platform/classlib/CObject.h"
#include "platform/classlib/CString.h"

class CArchive;
class CDocOb;
class CPlug2;
class CPatchManager;
class CTonewrightDocBase;
class CVisualOb;
class Module_Info;
class generic_parameter;

namespace platform::ui {
class Menu;
}

namespace tw {

class IPanelServices;
class IWire;

// A Windows rectangle: left, top, right, bottom.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

// View kinds shared by document and visual objects.
enum : int32_t { VK_PANEL = 128, VK_STRUCTURE = 256, VK_PROPERTIES = 512, VK_AUTOMATION = 2048 };

// The settings a project carries for its whole document, read from its
// header when the document reads the project.
struct DocumentSettings {
  // Hosted plug-ins load their libraries from a private copy, so the
  // original file can be replaced while the project uses it.
  bool copyHostedPlugins = false;
};

// What document objects ask of the application and the document.
class IDocumentServices {
public:
  virtual ~IDocumentServices() = default;
  virtual void AddIdleClient(CDocOb*) {}
  virtual void RemoveIdleClient(CDocOb*) {}
  virtual void ShowHelp(const CString& page, int32_t value) { (void)page, (void)value; }
  virtual void OpenView(CDocOb* object, int32_t kind, const CString& caption, int32_t value) {
    (void)object, (void)kind, (void)caption, (void)value;
  }
  virtual void SetModified(CDocOb*) {}
  virtual bool IsEngineRunning() { return false; }
  virtual void StopEngine() {}
  virtual void RestartEngine() {}
  // A message box (one OK button).
  virtual void ShowMessage(const CString& text);
  // The open-file (open) or save-file dialog for a file type; name holds
  // the offered name and takes the chosen one. False when nothing was
  // chosen.
  virtual bool BrowseForFile(bool open, const CString& extension, CString& name) {
    (void)open, (void)extension, (void)name;
    return false;
  }
  // What the document needs of the panel that shows it (PanelServices.h);
  // null without a panel.
  virtual IPanelServices* GetPanelServices() { return nullptr; }
  // The settings of the document's project; null for services that keep
  // none (every setting then has its default).
  virtual DocumentSettings* GetSettings() { return nullptr; }
};

// The services of the document that holds object: those of the nearest
// object up its parent chain that has services of its own (the root),
// else those of the project being read on this thread, else a default
// that does nothing. object may be null.
IDocumentServices& DocumentServices(CDocOb* object);

}  // namespace tw

// Owner of named parameters.
class HasParameters {
public:
  virtual ~HasParameters() = default;
  // A new iterator over the parameters; the caller deletes it.
  virtual GenericIterator<generic_parameter>* CreateParameterIterator() {
    return new EmptyIterator<generic_parameter>();
  }
  // The first parameter whose name equals name exactly and whose
  // HasPatchMemory answer equals patchMemory; null when none.
  generic_parameter* FindParameter(const CString& name, bool patchMemory);
};

// Receiver of DSP-to-UI messages: gives the object a message handle (an
// int32 id from a table, never an address) that its DSP twin shares. The
// table is the process's, guarded for documents made and destroyed on
// several threads at once; not for the audio thread.
class ui_msg_target {
public:
  ui_msg_target();
  virtual ~ui_msg_target();
  ui_msg_target(const ui_msg_target&) = delete;
  ui_msg_target& operator=(const ui_msg_target&) = delete;
  int32_t GetMessageHandle() const { return m_handle; }
  // The target with that handle, or null.
  static ui_msg_target* FromHandle(int32_t handle);

private:
  int32_t m_handle;
};

class CDocOb : public CObject, public Notifier2, public HasParameters, public has_features, public ui_msg_target {
  DECLARE_SERIAL(CDocOb)

public:
  explicit CDocOb(Module_Info* type = nullptr);
  ~CDocOb() override;

  // Reads the module type (file versions above 7) and, before version 59,
  // skips the old parent reference.
  void Serialize(CArchive& ar) override;

  virtual bool IsPanelControl() { return false; }
  // Called once after creation (false) or after the project was read (true).
  virtual void Init(bool loaded) { (void)loaded; }
  virtual void EmptyHook() {}
  virtual void EmptyHookInt(int32_t value) { (void)value; }
  virtual CTonewrightDocBase* GetDocument();
  virtual void ShowHelp();
  virtual void ShowProperties();
  virtual void OnCommand(int32_t id);
  virtual tw::Rect GetViewWindowRect(int32_t kind) {
    (void)kind;
    return {};
  }
  virtual void SetViewWindowRect(int32_t kind, const tw::Rect& r) { (void)kind, (void)r; }
  virtual void OpenPanel(CVisualOb* ob) { (void)ob; }
  virtual CVisualOb* CreateVisualObject(int32_t kind) {
    (void)kind;
    return nullptr;
  }
  virtual void AddPanelContents(CVisualOb* ob) { (void)ob; }
  virtual void PopulateVisualObject(CVisualOb* ob) { (void)ob; }
  // Adds the object's own entries to the context menu a view shows for
  // it at (x, y); menu may be null.
  virtual void AddContextMenuItems(platform::ui::Menu* menu, int32_t x, int32_t y) { (void)menu, (void)x, (void)y; }
  // Leaves the parent (which tells the listeners NC_GOING_AWAY), marks the
  // document modified and deletes the object.
  virtual void Delete();
  virtual void Open() {}
  virtual void SetContainer(CDocOb* container) { m_parent = container; }
  virtual void Attach(CDocOb* container) { SetContainer(container); }
  virtual tw::Rect GetRect(int32_t kind) {
    (void)kind;
    return {};
  }
  virtual void SetRect(int32_t kind, const tw::Rect& r) { (void)kind, (void)r; }
  virtual CString GetTitle() { return CString(); }
  virtual void SetTitle(const CString& title) { (void)title; }
  // False ends the idle registration.
  virtual bool OnIdle() { return false; }
  // Files the object was made from may have changed on disk (the
  // document's file-update visit): an object that loaded one checks it
  // and reloads it. True when it reloaded something. GUI thread; reads
  // files, may stop and restart the engine.
  virtual bool OnFileUpdate() { return false; }
  virtual void RefreshFeaturePlugs() {}
  virtual void SelectAllExcept(bool selected, CDocOb* except) { (void)selected, (void)except; }
  virtual void SetSelected(bool selected, bool exclusive);
  virtual int32_t GetTypeFlags();
  virtual void GetScrollPosition(int32_t kind, int32_t& x, int32_t& y) const {
    (void)kind;
    x = y = 0;
  }
  virtual bool IsSelectedForCopy();
  virtual CPatchManager* GetPatchManager();
  // A pin stored in patch memory has initialised: the patch memory nearest
  // up the parent chain gives it its patch parameter. The base passes it
  // to the parent; a container holding patch memory takes it.
  virtual void AddPatchPin(CPlug2* pin);
  // Takes the object out of its children list; the container overrides it
  // (the base only forgets the parent).
  virtual void RemoveChild(CDocOb* child);
  // The container being copied (the container overrides it).
  virtual bool IsCopySource() { return false; }
  // Whether the object hides spare pins (the container overrides it).
  virtual bool HidesSparePlugs() { return false; }
  // Joins two pins with a new wire that the object owns (the container
  // overrides it); null when the object holds no wires.
  virtual tw::IWire* ConnectPlugs(CPlug2* from, CPlug2* to) {
    (void)from, (void)to;
    return nullptr;
  }

  void SetModified();
  // Registers the object as an idle client of its document's application;
  // CancelIdle (and the destructor) withdraw it from the same services,
  // even after the object has left its container.
  void RequestIdle();
  void CancelIdle();
  // The services of the tree this object roots (set on a document's root
  // container by the document); null for every other object.
  void SetDocumentServices(tw::IDocumentServices* services) { m_services = services; }
  tw::IDocumentServices* GetOwnDocumentServices() const { return m_services; }
  // A new document object of a registered type (null when unknown or not
  // available).
  static CDocOb* CreateModule(const CString& id);

  Module_Info* GetModuleType() const { return m_type; }
  void SetModuleType(Module_Info* type) { m_type = type; }
  CDocOb* GetParent() const { return m_parent; }
  bool IsSelected() const { return m_selected; }

  // The help page of a type name: "mdl_" + name with ' ' and '>' turned
  // into '_' + ".htm".
  static CString HelpPageFor(const CString& name);
  // The caption of the properties view.
  CString PropertiesCaption();

protected:
  Module_Info* m_type = nullptr;
  CDocOb* m_parent = nullptr;
  bool m_selected = false;
  tw::IDocumentServices* m_services = nullptr;
  // The services the object registered with as an idle client, or null.
  tw::IDocumentServices* m_idleServices = nullptr;
};

// Registers the module type read from a stream: by legacy id (file versions
// up to 78; a negative number leaves the type) or by unique id.
Module_Info* ResolveLegacyType(int32_t legacyId);
