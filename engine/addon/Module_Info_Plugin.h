// Module_Info_Plugin: the registry's type record of one add-on module, and
// the registration of add-on library files (see AddOnHost.h).
//
// A record knows its module by file path and module index (the number of
// the module inside an SDK 2 file; 0 for SDK 1). Its registry key is the
// module's unique id, its display name the module's name. The record loads
// the library only while it needs it: for its own registration (freed at
// its end) and from the first DSP or GUI part on, until Reload; the
// record's destruction (process exit or the plug-in's unload) leaves it
// mapped.
//
// Failures are reported through the message sink:
//   "Can't load TW Plugin(<system error>). (<path>)."           not loadable
//   "Can't load TW Plugin. (dosn't export 'main()' function). (<path>)."
//   "Can't load TW Plugin. (dosn't export 'makeModule()' function). (<path>)."
//   "Module FOUND TWICE!, only one loaded\n<path>\n<other path>"  duplicate id
//   "Can't load TW Plugin. (module has no unique id). (<path>)."  empty id
// A refused module registers no type; a project naming it gets the
// placeholder type "Plugin" (ResolveAddOnModuleType).
//
// Threads: the GUI or loading thread of any plug-in instance (registration,
// graph build, GUI parts), never the audio thread. A record is shared by
// every instance whose project uses the module, so its library handle and
// the parts made from it are guarded by the record's own lock; the count of
// live parts is atomic. Reload changes the type's names and plugs, which
// other instances read unguarded: it is the user's command in an editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/addon/ug_plugin.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CString.h"
#include "platform/win/DynamicLibrary.h"

class Module_Info_Plugin : public Module_Info, public tw::AddOnPartSource {
public:
  // Reads the module's properties from the library (loading it for that
  // and freeing it again). flags is the type-flag default (0x100).
  Module_Info_Plugin(const CString& path, const CString& name, const CString& folder, int32_t flags,
                     const CString& aboutText, int32_t legacyId, int32_t moduleIndex);
  ~Module_Info_Plugin() override;

  CString GetUniqueId() const override { return m_uniqueId; }
  // Loads the library when needed and makes a DSP wrapper with the
  // module's instance flags; null when that fails.
  ug_base* CreateDspObject() override;

  // Loads the library; on failure reports it and leaves the record unloaded.
  bool LoadModuleFile();
  void ReadProperties();
  // Frees the library (kept aside while parts of it still live), loads a
  // fresh copy of the file and reads the properties again.
  void Reload();
  // One new DSP part in its wrapper (also voice clones); null on failure.
  ug_base* MakeDspModule() override;
  // The GUI part of an SDK 2 module for a document object, or null.
  TWPluginGuiStruct* MakeGuiModule(void* documentObject, TWHostCallback guiHostCallback);

  const CString& GetFilePath() const { return m_path; }
  int32_t GetModuleIndex() const { return m_moduleIndex; }
  int32_t GetInstanceFlags() const { return m_instanceFlags; }
  int32_t GetSdkVersion() const { return m_sdkVersion; }
  // The module's document class is CPlugin2 (the file exports makeModule).
  bool UsesPlugin2Document() const { return m_plugin2Document; }
  bool IsLibraryLoaded() const;
  int LivePartCount() const { return m_liveParts.load(); }
  // A failure was reported while the record was made.
  bool ReportedFailure() const { return m_reported; }

  void OnPartClosed() override;

  // The document factories of the add-on document classes, installed by
  // the document layer (types already registered take them too). Until
  // then add-on types mark their document class pending.
  static void SetDocumentFactories(ModuleDocFactory plugin, ModuleDocFactory plugin2);

private:
  void* Symbol(const char* name) const;
  void Report(const CString& text);
  bool LoadModuleFileLocked();
  ug_base* MakeDspModuleLocked();

  // Guards the library handles and the making of parts. Recursive: reading
  // the properties makes a temporary DSP part.
  mutable std::recursive_mutex m_mutex;
  CString m_uniqueId;
  int32_t m_moduleIndex;
  CString m_path;
  platform::DynamicLibrary m_library;
  std::vector<platform::DynamicLibrary> m_retired;  // replaced while parts lived
  int32_t m_instanceFlags = 0;
  int32_t m_sdkVersion = 0;
  std::atomic<int> m_liveParts{0};
  bool m_plugin2Document = false;
  bool m_loadFresh = false;
  bool m_reported = false;
};

namespace tw {

// The add-on part of ModuleRegistry::RegisterModuleFile: a "tw1" or "dll"
// file is listed with the registry; a "twp" or "twm" file (any letter case)
// has its modules registered. Returns the number of types registered.
int RegisterAddOnFile(const CString& folder, const CString& fileName, const CString& path);

// The type a project's add-on module id names: the registered add-on type,
// or, when there is none, the placeholder type "Plugin" after the message
// "Can't load Module. '<id>'". Null only when not even the placeholder is
// registered.
Module_Info* ResolveAddOnModuleType(const CString& id);

// Gives the placeholder type "Plugin" its DSP class (the empty wrapper).
// Safe to call more than once.
void BindAddOnPlaceholderType();

}  // namespace tw
