// ResourceTable: the plug-in's own resources and their stored form.
//
// A plug-in carries data in its own file: the project it plays (type "TW1",
// id 165), string tables and bitmaps. On Linux these live in an ELF section
// named ".twres" of the plug-in file, added after linking with
//   objcopy --add-section .twres=TABLE --set-section-flags .twres=noload,readonly
// (tools/twpack does this). The section holds one table:
//
//   header, 16 bytes, little-endian:
//     0  char[4] magic "TWRS"
//     4  u16     version (1)
//     6  u16     entry size (24)
//     8  u32     entry count
//     12 u32     table size in bytes (header, entries, names and data)
//   entry, 24 bytes each, right after the header:
//     0  u32 type number; 0 when the type is a name
//     4  u32 offset of the type name (from the table start; 0 for a number)
//     8  u16 length of the type name (no terminator)
//     10 u16 reserved, 0
//     12 u32 resource id
//     16 u32 offset of the data (from the table start)
//     20 u32 size of the data
//   then the type names, then the data blocks (each 8-byte aligned).
//
// Type names match without regard to ASCII case, as resource names always
// have. String resources (type 6) hold one text each, keyed by the string id
// itself, as 8-bit Windows-1252 bytes without terminator.
//
// Every offset and size is checked against the table before it is used; a
// table that does not check out is refused whole.
//
// Real-time: not for the audio thread (allocates).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr char kResourceSectionName[] = ".twres";
inline constexpr uint32_t kResourceTypeBitmap = 2;
inline constexpr uint32_t kResourceTypeString = 6;
inline constexpr char kProjectResourceType[] = "TW1";
inline constexpr uint32_t kProjectResourceId = 165;

// A resource type: a number (non-zero) or a name.
struct ResourceType {
  uint32_t number = 0;
  std::string name;

  static ResourceType Number(uint32_t n) { return ResourceType{n, {}}; }
  static ResourceType Named(std::string_view n) { return ResourceType{0, std::string(n)}; }
  bool Matches(const ResourceType& other) const;
};

struct ResourceEntry {
  ResourceType type;
  uint32_t id = 0;
  std::span<const uint8_t> data;  // points into the table's own bytes
};

class ResourceTable {
public:
  ResourceTable() = default;
  // Entries point into the table's own bytes: moving keeps them valid,
  // copying would not.
  ResourceTable(ResourceTable&&) noexcept = default;
  ResourceTable& operator=(ResourceTable&&) noexcept = default;
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;

  // Parses bytes (copied into the table). Returns false with a message and
  // leaves the table as it was when the bytes are not a sound table.
  bool Parse(std::span<const uint8_t> bytes, std::string& error);

  // The first entry of the given type and id, or nullptr.
  const ResourceEntry* Find(const ResourceType& type, uint32_t id) const;

  const std::vector<ResourceEntry>& Entries() const { return entries_; }

private:
  std::vector<uint8_t> bytes_;
  std::vector<ResourceEntry> entries_;
};

// Builds the stored form of a table.
class ResourceTableWriter {
public:
  // Adds a resource; false (and nothing added) when the same type and id
  // are already there or the type is neither a number nor a name.
  bool Add(const ResourceType& type, uint32_t id, std::span<const uint8_t> data);
  bool AddString(uint32_t id, std::string_view text);

  // The table's bytes; empty when it would not fit the 32-bit offsets.
  std::vector<uint8_t> Encode() const;

private:
  struct Item {
    ResourceType type;
    uint32_t id;
    std::vector<uint8_t> data;
  };
  std::vector<Item> items_;
};

}  // namespace platform
