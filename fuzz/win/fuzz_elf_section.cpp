// libFuzzer target for the ELF section reader, fed the way a plug-in reads
// its own file: look for ".twres", then parse what was found as a resource
// table. Any bytes must end in Found, NotFound or BadFile with a message;
// only Found changes the output.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/ElfSection.h"
#include "platform/win/ResourceTable.h"

using namespace platform;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);  // exact size, so overreads are caught
  const MemoryByteSource source(bytes);
  const std::vector<uint8_t> sentinel = {0xAB};

  // A small bound as well as the default one, so the size limit is tried.
  for (uint64_t maxSize : {uint64_t(1) << 30, uint64_t(64)}) {
    std::vector<uint8_t> out = sentinel;
    std::string error;
    switch (ReadElfSection(source, kResourceSectionName, out, error, maxSize)) {
      case ElfSectionResult::Found: {
        check(out.size() <= size && out.size() <= maxSize);
        ResourceTable table;
        std::string tableError;
        table.Parse(out, tableError);
        break;
      }
      case ElfSectionResult::NotFound: check(out == sentinel); break;
      case ElfSectionResult::BadFile: check(out == sentinel && !error.empty()); break;
    }
  }
  return 0;
}
