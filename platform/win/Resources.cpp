/*
 * Loads the module's resource table on first request and answers string lookups from it, falling
 * back to the registered built-in texts. Loading runs from the module path through the ELF section
 * to ResourceTable::Parse, and the outcome, including an error, is cached together with the table.
 * The built-in texts are shared through two atomics, so SetBuiltInStrings has to run before the
 * lookups that depend on them.
 */
#include "platform/win/Resources.h"

#include <atomic>
#include <cstring>

#include "platform/win/ElfSection.h"
#include "platform/win/Module.h"

namespace platform {

namespace {

struct ModuleTable {
  ResourceTable table;
  std::string error;
};

const ModuleTable& TheModuleTable() {
  // Initialisation of a local static runs once even when threads arrive together. A failed load is
  // kept too and is not retried.
  static const ModuleTable loaded = [] {
    ModuleTable t;
    const std::string path = ThisModulePath();
    if (path.empty()) {
      t.error = "cannot find this module's file";
    } else if (LoadResourceTableFromFile(path, t.table, t.error) == ResourceLoad::Bad) {
      t.error = path + ": " + t.error;
    }
    return t;
  }();
  return loaded;
}

std::atomic<const StringResource*> g_builtIn{nullptr};
std::atomic<size_t> g_builtInCount{0};

}  // namespace

ResourceLoad LoadResourceTableFromFile(const std::string& path, ResourceTable& table, std::string& error) {
  FileByteSource file(path);
  if (!file.IsOpen()) {
    error = "cannot open " + path;
    return ResourceLoad::Bad;
  }
  std::vector<uint8_t> bytes;
  switch (ReadElfSection(file, kResourceSectionName, bytes, error)) {
    case ElfSectionResult::NotFound: return ResourceLoad::NoSection;
    case ElfSectionResult::BadFile: return ResourceLoad::Bad;
    case ElfSectionResult::Found: break;
  }
  // Parsing into a local leaves the caller's table unchanged on failure.
  ResourceTable parsed;
  if (!parsed.Parse(bytes, error)) return ResourceLoad::Bad;
  table = std::move(parsed);
  return ResourceLoad::Loaded;
}

const ResourceTable& ModuleResources() { return TheModuleTable().table; }
const std::string& ModuleResourcesError() { return TheModuleTable().error; }

void SetBuiltInStrings(std::span<const StringResource> table) {
  g_builtInCount.store(0, std::memory_order_release);
  g_builtIn.store(table.data(), std::memory_order_release);
  // The count is published last: on first registration, a reader that sees it non-zero also sees
  // the pointer stored before it.
  g_builtInCount.store(table.size(), std::memory_order_release);
}

std::optional<std::string> FindString(const ResourceTable& table, uint32_t id) {
  // An entry in the table wins even when its text is empty. The bytes carry no terminator, so the
  // length is passed explicitly.
  if (const ResourceEntry* e = table.Find(ResourceType::Number(kResourceTypeString), id))
    return std::string(reinterpret_cast<const char*>(e->data.data()), e->data.size());
  const size_t n = g_builtInCount.load(std::memory_order_acquire);
  const StringResource* builtIn = g_builtIn.load(std::memory_order_acquire);
  for (size_t i = 0; builtIn && i < n; ++i)
    if (builtIn[i].id == id && builtIn[i].text) return std::string(builtIn[i].text);
  return std::nullopt;
}

std::optional<std::string> FindModuleString(uint32_t id) { return FindString(ModuleResources(), id); }

int LoadModuleString(uint32_t id, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  const auto text = FindModuleString(id);
  // One byte is kept for the terminator: "Bypass" with size 5 copies "Bypa" and returns 4. A
  // missing id and an empty text both return 0.
  const size_t n = text ? std::min(text->size(), static_cast<size_t>(size - 1)) : 0;
  if (n) std::memcpy(buffer, text->data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace platform
