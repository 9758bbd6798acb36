// libFuzzer target for the resource table reader. Any bytes must be parsed
// or refused with a message; a refusal leaves the table as it was, and
// every entry of a parsed table points at bytes that stay readable after
// the table is moved.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/ResourceTable.h"

using platform::ResourceEntry;
using platform::ResourceTable;
using platform::ResourceTableWriter;
using platform::ResourceType;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Reads every byte an entry points at, so a stray span shows up.
unsigned touch(const ResourceTable& t) {
  unsigned sum = 0;
  for (const ResourceEntry& e : t.Entries())
    for (uint8_t b : e.data) sum += b;
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> good = [] {
    ResourceTableWriter w;
    const uint8_t project[] = {1, 2, 3};
    w.Add(ResourceType::Named("TW1"), 165, project);
    w.AddString(7, "seven");
    return w.Encode();
  }();

  ResourceTable t;
  std::string error;
  check(t.Parse(good, error));
  const unsigned goodSum = touch(t);

  const std::vector<uint8_t> bytes(data, data + size);  // exact size, so overreads are caught
  if (!t.Parse(bytes, error)) {
    check(!error.empty());
    check(t.Entries().size() == 2 && touch(t) == goodSum);
    check(t.Find(ResourceType::Named("tw1"), 165) != nullptr);
    return 0;
  }
  ResourceTable moved = std::move(t);
  touch(moved);
  for (const ResourceEntry& e : moved.Entries()) {
    check(e.data.size() <= size);
    check(e.type.number != 0 || !e.type.name.empty());
    const ResourceEntry* found = moved.Find(e.type, e.id);
    check(found != nullptr && found->id == e.id && found->type.Matches(e.type));
  }
  return 0;
}
