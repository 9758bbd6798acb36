#include "engine/addon/Module_Info_Plugin.h"

#include <cstring>
#include <memory>

#include "base/Conversion.h"
#include "platform/win/MessageSink.h"

namespace {

// A library that answers getModuleProperties for ever is cut off here.
constexpr int32_t kMaxModulesPerFile = 1024;

ModuleDocFactory g_pluginFactory = nullptr;
ModuleDocFactory g_plugin2Factory = nullptr;

CString FromModuleText(const char* text) { return CString(text ? text : ""); }

}  // namespace

void Module_Info_Plugin::SetDocumentFactories(ModuleDocFactory plugin, ModuleDocFactory plugin2) {
  g_pluginFactory = plugin;
  g_plugin2Factory = plugin2;
  // Types registered before get their document class now.
  for (const auto& [id, info] : ModuleRegistry::Instance().GetTypes())
    if (auto* t = dynamic_cast<Module_Info_Plugin*>(info.get()))
      t->BindFactories(t->m_plugin2Document ? plugin2 : plugin, nullptr);
}

Module_Info_Plugin::Module_Info_Plugin(const CString& path, const CString& name, const CString& folder, int32_t flags,
                                       const CString& aboutText, int32_t legacyId, int32_t moduleIndex)
    : m_moduleIndex(moduleIndex), m_path(path) {
  // The type-record part as the registration constructor leaves it; the
  // placeholder plugs of an empty wrapper would be discarded anyway.
  m_id = name;
  m_group = folder;
  m_about = aboutText;
  m_dspFactory = &ug_plugin::CreateObject;
  m_flags = flags | MI_PLUGS_FROM_DSP;
  m_legacyId = legacyId;

  ReadProperties();
  m_plugin2Document = m_library.IsLoaded() && Symbol(TW_EXPORT_MAKE_MODULE) != nullptr;
  m_docFactory = m_plugin2Document ? g_plugin2Factory : g_pluginFactory;
  if (!m_docFactory) MarkPending(true, false);
  m_library.Close();
}

// Records die with the registry, a static of the plug-in's file: at process
// exit, or inside the host's dlclose of the plug-in. A dlclose of the add-on
// library from there can make the dynamic linker finish unmapping the
// plug-in under this very destructor, so the library is left mapped for the
// rest of the process. Its parts were all closed with the engine.
Module_Info_Plugin::~Module_Info_Plugin() {
  m_library.Abandon();
  for (platform::DynamicLibrary& old : m_retired) old.Abandon();
}

void Module_Info_Plugin::Report(const CString& text) {
  m_reported = true;
  platform::MessageSink::Post(text.str());
}

void* Module_Info_Plugin::Symbol(const char* name) const {
  return m_library.IsLoaded() ? m_library.Symbol(name) : nullptr;
}

bool Module_Info_Plugin::IsLibraryLoaded() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_library.IsLoaded();
}

bool Module_Info_Plugin::LoadModuleFile() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return LoadModuleFileLocked();
}

bool Module_Info_Plugin::LoadModuleFileLocked() {
  if (m_library.IsLoaded()) return true;
  platform::DynamicLibrary library;
  const std::string path = m_path.str();
  const bool ok = m_loadFresh ? library.LoadFreshCopy(path) : library.Load(path);
  if (!ok) {
    CString text;
    text.Format("Can't load TW Plugin(%s). (%s).", library.Error().c_str(), m_path.GetString());
    Report(text);
    return false;
  }
  m_library = std::move(library);
  return true;
}

void Module_Info_Plugin::ReadProperties() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  TWModuleProperties record;
  std::memset(&record, 0, sizeof record);
  if (!LoadModuleFileLocked()) return;

  if (auto get = reinterpret_cast<TWGetModulePropertiesFunction>(Symbol(TW_EXPORT_GET_MODULE_PROPERTIES))) {
    get(m_moduleIndex, &record);
    m_id = FromModuleText(record.name);
    m_sdkVersion = record.sdk_version;
  }
  m_plugs.clear();

  std::unique_ptr<ug_plugin> temp(static_cast<ug_plugin*>(CreateDspObject()));
  if (!temp) return;
  if (!record.unique_id) temp->Dispatch(DSP_GET_MODULE_PROPERTIES, 0, 0, &record);
  if (record.unique_id) {
    m_id = FromModuleText(record.name);
    m_uniqueId = FromModuleText(record.unique_id);
    m_about = FromModuleText(record.about_text);
    m_instanceFlags |= record.instance_flags;
    if (record.module_flags) m_flags = record.module_flags | (m_flags & MI_PLUGS_FROM_DSP);
  } else {
    // Modules of the oldest form answer name and id into a buffer; the
    // buffer is cleared before each answer and always ends in a zero.
    char buffer[TW_NAME_BUFFER_SIZE];
    std::memset(buffer, 0, sizeof buffer);
    temp->Dispatch(DSP_GET_NAME, 0, 0, buffer);
    buffer[TW_NAME_BUFFER_SIZE - 1] = '\0';
    m_id = CString(buffer);
    std::memset(buffer, 0, sizeof buffer);
    temp->Dispatch(DSP_GET_UNIQUE_ID, 0, 0, buffer);
    buffer[TW_NAME_BUFFER_SIZE - 1] = '\0';
    m_uniqueId = CString(buffer);
    m_about = CString(buffer);
  }
  if (m_sdkVersion == 0) m_sdkVersion = temp->GetSdkVersion();
  temp->ListPlugs(m_plugs);
  // The temporary part is ended properly: it lives inside the library.
  temp->ClosePart();
}

void Module_Info_Plugin::Reload() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_library.IsLoaded()) {
    if (m_liveParts > 0)
      m_retired.push_back(std::move(m_library));  // its parts still run code in it
    else
      m_library.Close();
  }
  // The file may have changed: load it under a name of its own, since the
  // loader would hand back a copy still open elsewhere.
  m_loadFresh = true;
  ReadProperties();
}

ug_base* Module_Info_Plugin::CreateDspObject() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  ug_base* wrapper = MakeDspModuleLocked();
  if (wrapper) wrapper->m_flags = static_cast<uint32_t>(m_instanceFlags);
  return wrapper;
}

ug_base* Module_Info_Plugin::MakeDspModule() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return MakeDspModuleLocked();
}

ug_base* Module_Info_Plugin::MakeDspModuleLocked() {
  if (!LoadModuleFileLocked()) return nullptr;
  if (auto make = reinterpret_cast<TWMakeModuleFunction>(Symbol(TW_EXPORT_MAKE_MODULE))) {
    auto wrapper = std::make_unique<ug_plugin2>();
    wrapper->SetType(this);
    void* s = make(m_moduleIndex, TW_PART_DSP, &AddOnDspHostCallback, static_cast<void*>(wrapper.get()));
    if (!wrapper->AttachSdk2(static_cast<TWPluginStruct2*>(s))) return nullptr;
    ++m_liveParts;
    return wrapper.release();
  }
  if (auto main = reinterpret_cast<TWMainFunction>(Symbol(TW_EXPORT_MAIN))) {
    auto wrapper = std::make_unique<ug_plugin>();
    wrapper->SetType(this);
    tw::SetWrapperBeingCreated(wrapper.get());
    TWPluginStruct* s = main(&AddOnHostCallback);
    tw::SetWrapperBeingCreated(nullptr);
    if (!wrapper->AttachSdk1(s)) return nullptr;
    ++m_liveParts;
    return wrapper.release();
  }
  CString text;
  text.Format("Can't load TW Plugin. (dosn't export 'main()' function). (%s).", m_path.GetString());
  Report(text);
  return nullptr;
}

TWPluginGuiStruct* Module_Info_Plugin::MakeGuiModule(void* documentObject, TWHostCallback guiHostCallback) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!LoadModuleFileLocked()) return nullptr;
  auto make = reinterpret_cast<TWMakeModuleFunction>(Symbol(TW_EXPORT_MAKE_MODULE));
  if (!make) {
    CString text;
    text.Format("Can't load TW Plugin. (dosn't export 'makeModule()' function). (%s).", m_path.GetString());
    Report(text);
    return nullptr;
  }
  auto* g = static_cast<TWPluginGuiStruct*>(make(m_moduleIndex, TW_PART_GUI, guiHostCallback, documentObject));
  if (!g || g->magic != TW_GUI_MAGIC) return nullptr;
  return g;
}

// Lock-free: a part may close while another instance holds the record.
void Module_Info_Plugin::OnPartClosed() {
  int n = m_liveParts.load();
  while (n > 0 && !m_liveParts.compare_exchange_weak(n, n - 1)) {
  }
}

// --- registration ----------------------------------------------------------------

namespace tw {

namespace {

int AddModuleType(ModuleRegistry& registry, const CString& folder, const CString& fileName, const CString& path,
                  int32_t moduleIndex) {
  const auto legacyId = static_cast<int32_t>(registry.GetTypeCount());
  auto info = std::make_unique<Module_Info_Plugin>(path, StripExtension(fileName), folder, MI_ON_STRUCTURE, CString(),
                                                   legacyId, moduleIndex);
  const CString id = info->GetUniqueId();
  if (id.IsEmpty()) {
    // An empty id would capture every unknown legacy id of old projects.
    if (!info->ReportedFailure()) {
      CString text;
      text.Format("Can't load TW Plugin. (module has no unique id). (%s).", path.GetString());
      platform::MessageSink::Post(text.str());
    }
    return 0;
  }
  if (Module_Info* taken = registry.FindType(id)) {
    auto* other = dynamic_cast<Module_Info_Plugin*>(taken);
    if (other && other->GetFilePath().str() != path.str()) {
      CString text;
      text.Format("Module FOUND TWICE!, only one loaded\n%s\n%s", path.GetString(), other->GetFilePath().GetString());
      platform::MessageSink::Post(text.str());
    }
    return 0;  // the first registration stays
  }
  registry.RegisterModule(info.release());
  return 1;
}

}  // namespace

int RegisterAddOnFile(const CString& folder, const CString& fileName, const CString& path) {
  ModuleRegistry& registry = ModuleRegistry::Instance();
  CString ext = GetFileExtension(fileName);
  ext.MakeLower();
  if (ext == "tw1" || ext == "dll") {
    registry.RegisterModuleFile(folder, fileName);
    return 0;
  }
  if (ext != "twp" && ext != "twm") return 0;

  // Instances loading projects with the same add-on at once take turns.
  const std::unique_lock<std::mutex> turn = registry.LockAddOnRegistration();
  platform::DynamicLibrary library;
  if (!library.Load(path.str())) {
    CString text;
    text.Format("Can't load TW Plugin(%s). (%s).", library.Error().c_str(), path.GetString());
    platform::MessageSink::Post(text.str());
    return 0;
  }
  int registered = 0;
  if (auto get = reinterpret_cast<TWGetModulePropertiesFunction>(library.Symbol(TW_EXPORT_GET_MODULE_PROPERTIES))) {
    for (int32_t index = 0; index < kMaxModulesPerFile; ++index) {
      TWModuleProperties record;
      std::memset(&record, 0, sizeof record);
      if (!get(index, &record)) break;
      // Only the end is read here; each type reads its own properties.
      registered += AddModuleType(registry, folder, fileName, path, index);
    }
  } else {
    registered += AddModuleType(registry, folder, fileName, path, 0);
  }
  library.Close();
  return registered;
}

Module_Info* ResolveAddOnModuleType(const CString& id) {
  ModuleRegistry& registry = ModuleRegistry::Instance();
  if (Module_Info* info = registry.GetModuleInfo(id)) return info;
  platform::MessageSink::Post("Can't load Module. '" + id.str() + "'");
  return registry.GetModuleInfo(CString("Plugin"));
}

void BindAddOnPlaceholderType() {
  ModuleRegistry::Instance().BindFactories(CString("Plugin"), nullptr, &ug_plugin::CreateObject);
}

}  // namespace tw
