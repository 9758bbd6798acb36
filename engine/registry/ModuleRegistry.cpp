/*
 * Holds the process's module types, finds them by id or legacy id and creates document and DSP
 * objects from their records. Instance creates the registry with its own table in place; more
 * types arrive through RegisterModule, and BindFactories completes records that were registered as
 * pending. One shared lock guards the type map and the file list, and the helpers ending in Locked
 * expect the caller to hold it. The records themselves are changed outside that lock, so binding
 * must be over before other threads use them.
 */
#include "engine/registry/ModuleRegistry.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/Conversion.h"
#include "engine/registry/BuiltInModules.h"
#include "engine/graph/ug_base.h"
#include "platform/win/MessageSink.h"
#include "platform/win/Paths.h"
#include "platform/win/Resources.h"

namespace {

InterfaceObject FromPinRecord(const ModulePinRecord& r) {
  InterfaceObject io;
  io.direction = r.direction;
  io.datatype = r.datatype;
  io.name = r.name ? r.name : "";
  io.defaultText = r.defaultValue ? r.defaultValue : "";
  io.metaData = r.listText ? r.listText : "";
  // Must come before the next test, which reads the flags and may add to them. A value with either
  // bit of 0x201 set, such as 0x200, is kept as listed.
  io.flags = r.flags;
  // An audio input is a plain input unless it says otherwise.
  if (io.direction == DR_IN && io.datatype == DT_AUDIO && (io.flags & 0x201) == 0) io.flags |= IO_PLAIN;
  return io;
}

// The process's registry. Made under the mutex by the first caller of any
// thread; later callers find it through the atomic pointer without a lock.
// The mutex is recursive: the registry's own table is registered while it
// is held, and that registration may ask for the registry again.
struct RegistryHolder {
  std::recursive_mutex mutex;
  std::unique_ptr<ModuleRegistry> registry;
  // Null until the own table is complete. A nested call during that registration therefore goes
  // through the mutex and gets the partly filled registry from the pointer above.
  std::atomic<ModuleRegistry*> ready{nullptr};
};

// A local static is built on first use, so the registry can be asked for while other static
// objects are still being constructed.
RegistryHolder& Holder() {
  static RegistryHolder holder;
  return holder;
}

}  // namespace

// --- Module_Info -------------------------------------------------------------

Module_Info::Module_Info(const CString& id, const CString& group, int32_t nameId, int32_t groupId,
                         ModuleDocFactory docFactory, ModuleDspFactory dspFactory, int32_t flags, int32_t legacyId)
    : m_docFactory(docFactory),
      m_dspFactory(dspFactory),
      m_id(id),
      m_group(group),
      m_nameId(nameId),
      m_groupId(groupId),
      m_flags(flags | MI_PLUGS_FROM_DSP),
      m_legacyId(legacyId) {
  ReadPlugsFromDspObject();
}

std::unique_ptr<Module_Info> Module_Info::FromDescriptor(const ModuleDescriptor& d) {
  std::unique_ptr<Module_Info> info(new Module_Info());
  info->m_docFactory = d.docFactory;
  info->m_dspFactory = d.dspFactory;
  info->m_id = d.id ? d.id : "";
  info->m_nameId = d.nameId;
  info->m_groupId = d.groupId;
  info->m_flags = d.flags;
  info->m_legacyId = -1;
  info->m_fromDescriptor = true;
  // A null pin array or a negative count gives a type without pins.
  const int n = d.pins ? std::max(d.pinCount, 0) : 0;
  info->m_plugs.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) info->m_plugs.push_back(FromPinRecord(d.pins[i]));
  return info;
}

Module_Info::~Module_Info() = default;

// Rebuilds the list from scratch; without a factory it ends up empty. The temporary object is
// deleted on return.
void Module_Info::ReadPlugsFromDspObject() {
  m_plugs.clear();
  if (!m_dspFactory) return;
  std::unique_ptr<ug_base> temp(m_dspFactory());
  if (temp) temp->ListPlugs(m_plugs);
}

ug_base* Module_Info::CreateDspObject() {
  if (m_dspPending || !m_dspFactory) return nullptr;
  return m_dspFactory();
}

CString Module_Info::GetName() const {
  // A name id of 0 means the id doubles as the name, as for "Container".
  if (m_nameId == 0) return m_id;
  std::string text;
  if (auto s = platform::FindModuleString(static_cast<uint32_t>(m_nameId))) {
    text = *s;
  } else if (const char* b = tw::BuiltInModuleString(m_nameId)) {
    text = b;
  }
  if (text.size() > 99) text.resize(99);
  return CString(text);
}

CDocOb* Module_Info::CreateDocumentObject() {
  // Refused here, because the fallback below would otherwise supply a plain document for a type
  // that needs its own class.
  if (m_docPending) return nullptr;
  ModuleDocFactory f = m_docFactory ? m_docFactory : ModuleRegistry::Instance().GetPlainDocumentFactory();
  return f ? f(this) : nullptr;
}

// The pointer leads into the pin list and goes stale when BindFactories reads the pins again.
const InterfaceObject* Module_Info::GetPlug(int i) const {
  if (i < 0 || i >= GetPlugCount()) return nullptr;
  return &m_plugs[static_cast<size_t>(i)];
}

void Module_Info::MarkPending(bool document, bool dsp) {
  // Marks are only added here; passing false does not clear one. BindFactories clears them, each
  // side on its own.
  m_docPending = m_docPending || document;
  m_dspPending = m_dspPending || dsp;
}

void Module_Info::BindFactories(ModuleDocFactory doc, ModuleDspFactory dsp) {
  if (doc) {
    m_docFactory = doc;
    m_docPending = false;
  }
  if (dsp) {
    m_dspFactory = dsp;
    m_dspPending = false;
    if (!m_fromDescriptor) ReadPlugsFromDspObject();
  }
}

// --- ModuleRegistry -----------------------------------------------------------

ModuleRegistry& ModuleRegistry::Instance() {
  RegistryHolder& h = Holder();
  // The acquire pairs with the release store below, so a caller that sees the pointer also sees
  // the filled own table.
  if (ModuleRegistry* r = h.ready.load(std::memory_order_acquire)) return *r;
  std::lock_guard<std::recursive_mutex> lock(h.mutex);
  if (!h.registry) {
    // Stored before the table is registered, so that a nested call finds this object and does not
    // create a second one.
    h.registry.reset(new ModuleRegistry());
    h.registry->RegisterOwnTable();
    h.ready.store(h.registry.get(), std::memory_order_release);
  }
  return *h.registry;
}

void ModuleRegistry::ResetForTests() {
  RegistryHolder& h = Holder();
  std::lock_guard<std::recursive_mutex> lock(h.mutex);
  // References obtained from Instance earlier are invalid after this; the next call builds a new
  // registry.
  h.ready.store(nullptr, std::memory_order_release);
  h.registry.reset();
}

void ModuleRegistry::RunOnce(void (*fill)()) {
  std::once_flag* once = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_onceMutex);
    auto& slot = m_onces[fill];
    // A once_flag cannot be moved, so the map holds a pointer to it and its address stays fixed.
    if (!slot) slot = std::make_unique<std::once_flag>();
    once = slot.get();
  }
  // Runs with m_onceMutex released, so fill may itself call RunOnce with a different function.
  // Other callers with the same fill wait here until it has finished.
  std::call_once(*once, fill);
}

ModuleRegistry::ModuleRegistry() = default;
ModuleRegistry::~ModuleRegistry() = default;

void ModuleRegistry::RegisterOwnTable() {
  int count = 0;
  const tw::BuiltInModuleRow* rows = tw::OwnModuleTable(count);
  // The placeholder position (empty id) is skipped rather than refused:
  // legacy id 10 simply belongs to no type.
  for (int i = 0; i < count; ++i) {
    if (rows[i].id[0] == '\0') continue;
    tw::RegisterBuiltInRow(*this, rows[i]);
  }
}

// Takes ownership in every case: a record that is refused or already present is deleted on return.
bool ModuleRegistry::RegisterModule(Module_Info* info) {
  std::unique_ptr<Module_Info> owned(info);
  if (!owned) return false;
  const CString key = owned->GetUniqueId();
  if (key.IsEmpty()) {
    platform::MessageSink::Post("RegisterModule Error. Module has no id.");
    return false;
  }
  {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    if (m_types.find(key.str()) == m_types.end()) {
      m_types.emplace(key.str(), std::move(owned));
      return true;
    }
  }
  CString msg;
  msg.Format("RegisterModule Error. Module found twice. %s", key.GetString());
  platform::MessageSink::Post(msg.str());
  // A duplicate still counts as success; the record registered first stays in place. The message
  // is posted after the lock is released.
  return true;
}

bool ModuleRegistry::RegisterDescriptor(const ModuleDescriptor& d) {
  return RegisterModule(Module_Info::FromDescriptor(d));
}

Module_Info* ModuleRegistry::FindLocked(const std::string& id) const {
  auto it = m_types.find(id);
  return it != m_types.end() ? it->second.get() : nullptr;
}

Module_Info* ModuleRegistry::FindType(const CString& id) const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return FindLocked(id.str());
}

size_t ModuleRegistry::GetTypeCount() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_types.size();
}

Module_Info* ModuleRegistry::GetModuleInfo(const CString& id) {
  // Held for the whole lookup, so the steps below use the Locked helpers; a shared_mutex must not
  // be locked again by the same thread.
  std::shared_lock<std::shared_mutex> lock(m_lock);
  if (Module_Info* info = FindLocked(id.str())) return info;
  // The exact id was tried first. "BI3" leads to "Container", while "BI10" finds nothing.
  if (id.GetLength() >= 2 && id[0] == 'B' && id[1] == 'I') {
    // Leading decimal digits only; no digits reads as 0.
    int32_t n = 0;
    for (int i = 2; i < id.GetLength(); ++i) {
      const char c = id[i];
      if (c < '0' || c > '9') break;
      // The largest n let through is 100000000, which grows to at most 1000000009 and still fits
      // in 32 bits.
      if (n > 100000000) break;  // far beyond any legacy id; stop before overflow
      n = n * 10 + (c - '0');
    }
    const CString resolved = IdFromLegacyIdLocked(n);
    return resolved.IsEmpty() ? nullptr : FindLocked(resolved.str());
  }
  return nullptr;
}

CString ModuleRegistry::GetIdFromLegacyId(int32_t n) const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return IdFromLegacyIdLocked(n);
}

// Legacy ids are compared one by one and the first match wins. -1 is shared by many records and
// identifies none.
CString ModuleRegistry::IdFromLegacyIdLocked(int32_t n) const {
  for (const auto& [key, info] : m_types) {
    if (info->GetLegacyId() == n) return CString(key);
  }
  return CString();
}

CDocOb* ModuleRegistry::CreateModule(const CString& id) {
  Module_Info* info = GetModuleInfo(id);
  if (!info) return nullptr;
  if (!info->IsAvailable()) {
    platform::MessageSink::Post("Can't load Module. '" + id.str() + "'");
    return nullptr;
  }
  return info->CreateDocumentObject();
}

// Binding runs with the registry's start-up registrations (RunOnce), before
// any project of the process is read; the lock is not held while the
// record makes its temporary DSP object.
bool ModuleRegistry::BindFactories(const CString& id, ModuleDocFactory doc, ModuleDspFactory dsp) {
  // Finds exact ids only; the "BI" form is not resolved here.
  Module_Info* info = FindType(id);
  if (!info) return false;
  info->BindFactories(doc, dsp);
  return true;
}

void ModuleRegistry::InitFileTypes() {
  std::call_once(m_fileTypesFilled, [this] { FillFileTypes(); });
}

void ModuleRegistry::FillFileTypes() {
  static const char* const kTypes[kFileTypeCount][2] = {
      {"*", "default"},           {"wav", "Wave Files"},  {"tw1", "Tonewright Files"}, {"mid", "MIDI Files"},
      {"sf2", "SoundFont Files"}, {"dll", "Plugin"},      {"fxb", "VST Bank"},         {"fxp", "VST Inst"},
      {"bmp", "Image Files"},     {"png", "Image Files"}, {"*", "Embeddable Files"},   {"", ""},
  };
  for (int i = 0; i < kFileTypeCount; ++i) {
    m_fileTypes[i].extension = kTypes[i][0];
    m_fileTypes[i].description = kTypes[i][1];
    // The last entry is an empty end slot and gets no folder.
    m_fileTypes[i].defaultFolder = i < kFileTypeCount - 1 ? GetDefaultFolder(kTypes[i][0]) : CString();
  }
}

// Needs InitFileTypes to have run. Case is ignored and the first match wins, so "*" gives the
// "default" entry and not "Embeddable Files"; an unknown or empty extension gives it too.
const FileTypeEntry& ModuleRegistry::FindFileType(const CString& extension) const {
  for (const auto& e : m_fileTypes) {
    if (!e.extension.IsEmpty() && e.extension.CompareNoCase(extension) == 0) return e;
  }
  return m_fileTypes[0];
}

CString ModuleRegistry::GetDefaultFolder(const CString& /*extension*/) const {
  return CString(platform::DefaultFolderPath());
}

void ModuleRegistry::RegisterModuleFile(const CString& folder, const CString& fileName) {
  const CString ext = GetFileExtension(fileName);
  if (ext != "tw1" && ext != "dll") return;
  std::unique_lock<std::shared_mutex> lock(m_lock);
  m_files.push_back(folder + "\\" + fileName);
}

// Returns a copy, so the caller can walk the list without holding the lock.
std::vector<CString> ModuleRegistry::GetFileList() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_files;
}
