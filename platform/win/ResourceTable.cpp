/*
 * Converts resources between a flat little-endian byte table and entries that can be searched. The
 * writer collects items, refusing duplicates, and Encode lays them out in one pass and fills the
 * bytes in another. Parse goes the other way: it checks the header, copies the bytes, then checks
 * each entry against the table size before making a span into that copy. Both the writer's
 * duplicate check and Find rest on ResourceType::Matches, so they agree on what counts as the same
 * type.
 */
#include "platform/win/ResourceTable.h"

#include <cstring>

namespace platform {

namespace {

constexpr uint8_t kMagic[4] = {'T', 'W', 'R', 'S'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 24;

// Values are put together byte by byte, so neither the host's byte order nor the alignment of p
// matters.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}

// Only a to z are folded, independent of locale; bytes above 0x7F must match exactly.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// Subtracting instead of adding offset and size avoids wrap-around. With total 100 and offset 90,
// a size of 20 fails because only 10 bytes remain; offset 100 with size 0 passes.
bool Fits(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }

}  // namespace

bool ResourceType::Matches(const ResourceType& other) const {
  // A number on either side decides alone, and names are ignored. Number 6 against a named type
  // compares 6 with 0 and fails.
  if (number != 0 || other.number != 0) return number == other.number;
  return SameName(name, other.name);
}

bool ResourceTable::Parse(std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.size() < kHeaderSize) {
    error = "resource table shorter than its header";
    return false;
  }
  const uint8_t* p = bytes.data();
  if (std::memcmp(p, kMagic, 4) != 0) {
    error = "resource table has a wrong magic";
    return false;
  }
  if (Get16(p + 4) != kVersion) {
    error = "resource table version " + std::to_string(Get16(p + 4)) + " is not supported";
    return false;
  }
  if (Get16(p + 6) != kEntrySize) {
    error = "resource table has a wrong entry size";
    return false;
  }
  const uint64_t count = Get32(p + 8);
  const uint64_t tableSize = Get32(p + 12);
  // Bytes beyond tableSize are accepted but not copied; a table that claims more than was supplied
  // is refused.
  if (tableSize < kHeaderSize || tableSize > bytes.size()) {
    error = "resource table size does not match its bytes";
    return false;
  }
  // Dividing bounds the count before it is used for reserve and for entry addresses: a 64-byte
  // table has room for (64 - 16) / 24 = 2 entries.
  if (count > (tableSize - kHeaderSize) / kEntrySize) {
    error = "resource table entry count does not fit";
    return false;
  }

  std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(tableSize));
  // Entries collect in locals, so a failure at a late entry leaves the members untouched.
  std::vector<ResourceEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = copy.data() + kHeaderSize + i * kEntrySize;
    ResourceEntry entry;
    entry.type.number = Get32(e);
    const uint32_t nameOffset = Get32(e + 4);
    const uint16_t nameLength = Get16(e + 8);
    entry.id = Get32(e + 12);
    const uint32_t dataOffset = Get32(e + 16);
    const uint32_t dataSize = Get32(e + 20);
    const std::string where = "resource entry " + std::to_string(i);
    // Type number 0 marks a named type, which must have a non-empty name inside the table. For a
    // numbered type the name offset is not looked at.
    if (entry.type.number == 0) {
      if (nameLength == 0 || !Fits(nameOffset, nameLength, tableSize)) {
        error = where + ": type name outside the table";
        return false;
      }
      entry.type.name.assign(reinterpret_cast<const char*>(copy.data()) + nameOffset, nameLength);
    } else if (nameLength != 0) {
      error = where + ": both a type number and a type name";
      return false;
    }
    if (!Fits(dataOffset, dataSize, tableSize)) {
      error = where + ": data outside the table";
      return false;
    }
    entry.data = std::span<const uint8_t>(copy.data() + dataOffset, dataSize);
    entries.push_back(std::move(entry));
  }
  // The spans point into copy's heap block, which moving keeps in place.
  bytes_ = std::move(copy);
  entries_ = std::move(entries);
  return true;
}

// Searches in stored order. Parse does not reject duplicates, so the earlier entry wins. The
// pointer refers into entries_ and is invalid after the next successful Parse.
const ResourceEntry* ResourceTable::Find(const ResourceType& type, uint32_t id) const {
  for (const auto& e : entries_)
    if (e.id == id && e.type.Matches(type)) return &e;
  return nullptr;
}

bool ResourceTableWriter::Add(const ResourceType& type, uint32_t id, std::span<const uint8_t> data) {
  // The stored name length has 16 bits, hence the 0xFFFF limit.
  if (type.number == 0 && (type.name.empty() || type.name.size() > 0xFFFF)) return false;
  // Type names match without case, so "tw1" is refused when "TW1" with the same id is present.
  for (const auto& item : items_)
    if (item.id == id && item.type.Matches(type)) return false;
  ResourceType stored = type;
  // A number takes precedence over a name given along with it.
  if (stored.number != 0) stored.name.clear();
  items_.push_back(Item{std::move(stored), id, std::vector<uint8_t>(data.begin(), data.end())});
  return true;
}

bool ResourceTableWriter::AddString(uint32_t id, std::string_view text) {
  return Add(ResourceType::Number(kResourceTypeString), id,
             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> ResourceTableWriter::Encode() const {
  // The running size is 64-bit so that an oversized table is noticed below rather than wrapping.
  uint64_t size = kHeaderSize + items_.size() * kEntrySize;
  std::vector<uint64_t> nameAt(items_.size()), dataAt(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    nameAt[i] = items_[i].type.number ? 0 : size;
    size += items_[i].type.number ? 0 : items_[i].type.name.size();
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    // Rounds up to the next multiple of 8. One item with the 3-byte type name "TW1" has its name
    // at 16 + 24 = 40, which ends at 43, so its data starts at 48.
    size = (size + 7) & ~uint64_t(7);
    dataAt[i] = size;
    size += items_[i].data.size();
  }
  // An empty vector means failure; a table without items still encodes to its 16-byte header.
  if (size > 0xFFFFFFFFu) return {};

  // The zero fill also supplies the reserved entry field and the padding between data blocks,
  // which are not written later.
  std::vector<uint8_t> out(static_cast<size_t>(size), 0);
  std::memcpy(out.data(), kMagic, 4);
  Put16(out, 4, kVersion);
  Put16(out, 6, kEntrySize);
  Put32(out, 8, static_cast<uint32_t>(items_.size()));
  Put32(out, 12, static_cast<uint32_t>(size));
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    const size_t e = kHeaderSize + i * kEntrySize;
    Put32(out, e, item.type.number);
    Put32(out, e + 4, static_cast<uint32_t>(nameAt[i]));
    Put16(out, e + 8, static_cast<uint16_t>(item.type.number ? 0 : item.type.name.size()));
    Put32(out, e + 12, item.id);
    Put32(out, e + 16, static_cast<uint32_t>(dataAt[i]));
    Put32(out, e + 20, static_cast<uint32_t>(item.data.size()));
    if (!item.type.number) std::memcpy(out.data() + nameAt[i], item.type.name.data(), item.type.name.size());
    // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
    if (!item.data.empty()) std::memcpy(out.data() + dataAt[i], item.data.data(), item.data.size());
  }
  return out;
}

}  // namespace platform
