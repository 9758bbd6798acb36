// The module registry: every module type that a project can name.
//
// A module type is a Module_Info record: its unique id (the text stored in
// projects), its legacy numeric id (the type number of old projects), the
// string ids of its display name and group, its type flags, the plug
// descriptions of its pins, and two factories: one for the document object
// (a CUG or one of its subclasses) and one for the DSP object (a ug_base
// subclass, or none for types that live only on the GUI side).
//
// ModuleRegistry::Instance() owns every record, keyed by unique id in
// byte-wise order. It is filled from three sources: its own table of the 44
// oldest built-in types (legacy ids 1..44, registered when the registry is
// first created), one registration per further built-in type
// (RegisterBuiltInModules, BuiltInModules.h), and add-on module files.
// Lookups resolve old projects too: an id made of "BI" and a number n names
// the type whose legacy id is n.
//
// Factories that are not built yet. The registry layer sits below the
// document classes and below most DSP module classes, so a type record may
// exist before the code that makes its objects. Such a record carries
// "pending" marks for its document and/or DSP class; it resolves by id and
// legacy id as usual, but CreateModule and CreateDspObject refuse it (the
// way an unregistered add-on type is refused) until the area that owns the
// class binds its factories with ModuleRegistry::BindFactories. Binding a
// DSP factory also fills the type's plug list from a temporary DSP object.
// Types whose document class is the plain CUG take the plain factory that
// the document layer installs (SetPlainDocumentFactory).
//
// The registry also keeps the file-type table (extension, description,
// default folder) used by file dialogs and the file-name resolver, and the
// list of module files handed to it.
//
// Threads: any thread that loads or edits a project (instances of the
// plug-in may be created at the same time on several threads); never the
// audio thread. Instance() makes the registry once, safely for any thread.
// The built-in registrations of a build run once per registry (RunOnce),
// after which the built-in types and their records are only read. Add-on
// files (RegisterAddOnFile) and the file list still join later: lookups
// and those additions are guarded by the registry's own lock, and records
// are never removed, so a record found stays valid.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/graph/UPlug.h"
#include "platform/classlib/CString.h"

class CDocOb;
class CVisualOb;
class Module_Info;
class ug_base;

typedef CDocOb* (*ModuleDocFactory)(Module_Info* type);
typedef ug_base* (*ModuleDspFactory)();

// Type flags of a Module_Info.
enum : int32_t {
  MI_CONTAINER = 0x1,
  MI_CONTAINER_OR_IO = 0x2,
  MI_IO_MODULE = 0x4,
  MI_INTERNAL = 0x8,
  MI_NOTE_SOURCE = 0x20,
  MI_VOICE_DRIVER = 0x40,
  MI_ON_PANEL = 0x80,
  MI_ON_STRUCTURE = 0x100,
  MI_PLUGS_FROM_DSP = 0x1000,
  MI_OWN_GUI_OBJECT = 0x2000,
};

// One pin record of a static module descriptor.
struct ModulePinRecord {
  const char* name;          // the pin's name (Windows-1252)
  int32_t direction;         // 0 input, 1 output
  int32_t datatype;          // 0..8
  const char* defaultValue;  // may be null
  const char* listText;      // may be null
  int32_t flags;
};

// A type described statically: its plug list comes from the pin records,
// not from a DSP object, and its flags are stored unchanged.
struct ModuleDescriptor {
  int32_t unused = 0;
  const char* id = "";
  int32_t nameId = 0;
  int32_t groupId = 0;
  ModuleDocFactory docFactory = nullptr;
  ModuleDspFactory dspFactory = nullptr;
  int32_t flags = 0;
  const ModulePinRecord* pins = nullptr;
  int32_t pinCount = 0;
};

class Module_Info {
public:
  // The registration constructor: flags are stored with 0x1000 added, a
  // null document factory means the plain CUG, and the plug list is read
  // from a temporary DSP object when there is a DSP factory.
  Module_Info(const CString& id, const CString& group, int32_t nameId, int32_t groupId, ModuleDocFactory docFactory,
              ModuleDspFactory dspFactory, int32_t flags, int32_t legacyId);
  // A type built from a static descriptor (legacy id -1, flags unchanged,
  // plugs from the pin records).
  static std::unique_ptr<Module_Info> FromDescriptor(const ModuleDescriptor& d);

  virtual ~Module_Info();
  Module_Info(const Module_Info&) = delete;
  Module_Info& operator=(const Module_Info&) = delete;

  // The registry key.
  virtual CString GetUniqueId() const { return m_id; }
  // A new DSP object of the type; null when the type has none or its DSP
  // class is not bound yet.
  virtual ug_base* CreateDspObject();
  // Types of this system make no GUI object of their own.
  virtual CVisualOb* CreateGuiObject() { return nullptr; }

  // The display name: the string resource of the name id when it is not 0
  // (empty when the table lacks it, at most 99 characters), else the id.
  CString GetName() const;

  // A new document object of the type, or null when its document class is
  // not bound yet (or the document layer installed no plain factory).
  CDocOb* CreateDocumentObject();

  const CString& GetId() const { return m_id; }
  const CString& GetAboutText() const { return m_about; }
  const CString& GetGroupText() const { return m_group; }
  int32_t GetNameId() const { return m_nameId; }
  int32_t GetGroupId() const { return m_groupId; }
  int32_t GetFlags() const { return m_flags; }
  int32_t GetLegacyId() const { return m_legacyId; }
  const std::vector<InterfaceObject>& GetPlugs() const { return m_plugs; }
  int GetPlugCount() const { return static_cast<int>(m_plugs.size()); }
  // The description of pin i, or null outside the list.
  const InterfaceObject* GetPlug(int i) const;
  bool HasDspFactory() const { return m_dspFactory != nullptr; }
  ModuleDspFactory GetDspFactory() const { return m_dspFactory; }
  ModuleDocFactory GetDocFactory() const { return m_docFactory; }
  bool IsDescriptorType() const { return m_fromDescriptor; }

  // Availability of the classes behind the type (see the header comment).
  bool IsDocumentPending() const { return m_docPending; }
  bool IsDspPending() const { return m_dspPending; }
  bool IsAvailable() const { return !m_docPending && !m_dspPending; }
  // Marks the document and/or DSP class as built by a later area.
  void MarkPending(bool document, bool dsp);

  // Binds factories into the record (null leaves that factory as it is)
  // and clears the matching pending marks. A DSP factory given to a record
  // that lists its plugs from the DSP object refills the plug list.
  void BindFactories(ModuleDocFactory doc, ModuleDspFactory dsp);

protected:
  Module_Info() = default;
  void ReadPlugsFromDspObject();

  ModuleDocFactory m_docFactory = nullptr;  // null: the plain CUG
  ModuleDspFactory m_dspFactory = nullptr;
  CString m_id;
  CString m_about;
  CString m_group;
  std::vector<InterfaceObject> m_plugs;
  int32_t m_nameId = 0;
  int32_t m_groupId = 0;
  int32_t m_flags = 0;
  int32_t m_legacyId = -1;
  bool m_fromDescriptor = false;
  bool m_docPending = false;
  bool m_dspPending = false;
};

struct FileTypeEntry {
  CString extension;
  CString description;
  CString defaultFolder;
};

class ModuleRegistry {
public:
  static constexpr int kFileTypeCount = 12;

  static ModuleRegistry& Instance();
  // For tests: drops the registry so the next Instance() builds a fresh one
  // (with the own table only). No other thread may use the registry then.
  static void ResetForTests();

  // Runs fill once for this registry, whichever thread asks first; a caller
  // on another thread meanwhile waits until it has run. Each function is
  // its own once (fill may run RunOnce with another function). A registry
  // made afresh (ResetForTests) runs every fill again.
  void RunOnce(void (*fill)());

  ~ModuleRegistry();
  ModuleRegistry(const ModuleRegistry&) = delete;
  ModuleRegistry& operator=(const ModuleRegistry&) = delete;

  // Takes ownership. An empty id is refused with a message (false); an id
  // already registered shows "RegisterModule Error. Module found twice. %s",
  // keeps the first record and deletes the new one (true).
  bool RegisterModule(Module_Info* info);
  bool RegisterModule(std::unique_ptr<Module_Info> info) { return RegisterModule(info.release()); }
  bool RegisterDescriptor(const ModuleDescriptor& d);

  // The type of that id, also resolving "BI" followed by a legacy number;
  // null when nothing matches (nothing is reported).
  Module_Info* GetModuleInfo(const CString& id);
  // The id of the first type in key order whose legacy id is n; empty
  // when none.
  CString GetIdFromLegacyId(int32_t n) const;
  // The type registered under exactly that id (no legacy resolution), or
  // null.
  Module_Info* FindType(const CString& id) const;
  size_t GetTypeCount() const;
  // A new document object of the type; null when the id is not registered
  // (silently) or the type's classes are not available yet (reported as
  // "Can't load Module. '<id>'").
  CDocOb* CreateModule(const CString& id);
  // Binds the factories of a later area into an existing row; false when
  // the id is not registered.
  bool BindFactories(const CString& id, ModuleDocFactory doc, ModuleDspFactory dsp);

  // The factory behind every type whose document class is the plain CUG.
  void SetPlainDocumentFactory(ModuleDocFactory f) { m_plainDocFactory = f; }
  ModuleDocFactory GetPlainDocumentFactory() const { return m_plainDocFactory; }

  // File types: filled by the first call, unchanged by later ones.
  void InitFileTypes();
  // The first entry whose extension matches without regard to case;
  // entry 1 ("*", "default") when none does.
  const FileTypeEntry& FindFileType(const CString& extension) const;
  // The shared default folder of every file type: the per-user data folder
  // of this system, with a trailing separator. The argument is not used.
  CString GetDefaultFolder(const CString& extension) const;
  const FileTypeEntry& GetFileType(int i) const { return m_fileTypes[static_cast<size_t>(i)]; }

  // Module files handed over by projects: "tw1" and "dll" files are listed
  // as folder + '\' + name.
  void RegisterModuleFile(const CString& folder, const CString& fileName);
  std::vector<CString> GetFileList() const;

  // Add-on files are registered one at a time: a type's id is looked up and
  // taken in one step, and its legacy id is the number of types at that
  // moment. RegisterAddOnFile holds this for the whole file.
  std::unique_lock<std::mutex> LockAddOnRegistration() { return std::unique_lock<std::mutex>(m_addOnMutex); }

  // Every registered type in key order. Unguarded: for start-up
  // registration and tests, while no add-on file can be registered.
  const std::map<std::string, std::unique_ptr<Module_Info>>& GetTypes() const { return m_types; }

private:
  ModuleRegistry();
  void RegisterOwnTable();
  void FillFileTypes();
  // Lookups with m_lock already held.
  Module_Info* FindLocked(const std::string& id) const;
  CString IdFromLegacyIdLocked(int32_t n) const;

  mutable std::shared_mutex m_lock;  // guards m_types and m_files
  std::mutex m_addOnMutex;
  std::mutex m_onceMutex;  // guards m_onces
  std::map<void (*)(), std::unique_ptr<std::once_flag>> m_onces;
  std::once_flag m_fileTypesFilled;
  std::vector<CString> m_files;
  FileTypeEntry m_fileTypes[kFileTypeCount];
  std::map<std::string, std::unique_ptr<Module_Info>> m_types;
  ModuleDocFactory m_plainDocFactory = nullptr;
};

namespace tw {

// The DSP factory of a module class made with its default constructor.
template <class T>
ug_base* MakeDsp() {
  return new T;
}

// Binds class T as the DSP side of the built-in module type id; its
// document side stays as the type's row gives it. False for an unknown id.
template <class T>
bool BindDsp(const char* id) {
  return ModuleRegistry::Instance().BindFactories(CString(id), nullptr, &MakeDsp<T>);
}

}  // namespace tw
