// The resources of this module: lookups in the ".twres" section of the
// plug-in's own file (see ResourceTable.h for the stored form) and the
// string table.
//
// The module's file is found with ThisModulePath (Module.h) and its table is
// read once, on first use, and kept for the life of the module. A file
// without the section simply has no resources.
//
// Strings come from the section's string entries first and then from the
// built-in table the module registered with SetBuiltInStrings, so a plug-in
// that carries no section still has the texts its code needs.
//
// Real-time: not for the audio thread (the first call reads a file; string
// lookups allocate).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/win/ResourceTable.h"

namespace platform {

enum class ResourceLoad { Loaded, NoSection, Bad };

// Reads the resource table out of the ELF file at path. Loaded: table holds
// it. NoSection: a good file without resources (table unchanged). Bad: the
// file or the table is broken or unreadable; error says why (table
// unchanged).
ResourceLoad LoadResourceTableFromFile(const std::string& path, ResourceTable& table, std::string& error);

// This module's resource table (empty when its file has none or it could
// not be read; ModuleResourcesError then says why, or is empty).
const ResourceTable& ModuleResources();
const std::string& ModuleResourcesError();

struct StringResource {
  uint32_t id;
  const char* text;  // Windows-1252
};

// Registers the texts compiled into this module. The table must outlive the
// module's use of it (a static array). Call once at start-up.
void SetBuiltInStrings(std::span<const StringResource> table);

// The string with the given id from table, then from the built-in strings.
std::optional<std::string> FindString(const ResourceTable& table, uint32_t id);

// The string with the given id of this module.
std::optional<std::string> FindModuleString(uint32_t id);

// Copies string id of this module into buffer: at most size - 1 characters
// and a terminator. Returns the number of characters copied, 0 when the id
// is missing (buffer then holds an empty text) or size is below 1.
int LoadModuleString(uint32_t id, char* buffer, int size);

}  // namespace platform
