// libFuzzer target for the program and bank header decoders. Any bytes are
// decoded as both kinds, never read past `size`; a decoded header encodes
// back to the bytes it came from (less what the decoder defines: the
// program name's terminator, and the bank's reserved bytes).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/vst2/FxFile.h"

using namespace platform::vst2;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);  // exact size, so overreads are caught
  const uint8_t* in = bytes.empty() ? nullptr : bytes.data();

  FxProgramHeader program;
  if (decodeFxProgramHeader(in, size, program)) {
    check(size >= kFxProgramHeaderSize);
    check(std::memchr(program.prgName, 0, sizeof program.prgName) != nullptr);
    uint8_t back[kFxProgramHeaderSize];
    encodeFxProgramHeader(program, back);
    check(std::memcmp(back, in, kFxProgramHeaderSize - 1) == 0 && back[kFxProgramHeaderSize - 1] == 0);
    // The values that follow, read the way a host reads them.
    const uint64_t room = (size - kFxProgramHeaderSize) / 4;
    const uint64_t count = program.numParams < 0 ? 0 : uint64_t(program.numParams);
    for (uint64_t i = 0; i < count && i < room; ++i) {
      const float v = readBigEndianFloat(in + kFxProgramHeaderSize + 4 * i);
      uint8_t again[4];
      writeBigEndianFloat(again, v);
      check(std::memcmp(again, in + kFxProgramHeaderSize + 4 * i, 4) == 0);
    }
  } else {
    check(size < kFxProgramHeaderSize);
  }

  FxBankHeader bank;
  if (decodeFxBankHeader(in, size, bank)) {
    check(size >= kFxBankHeaderSize);
    uint8_t back[kFxBankHeaderSize];
    encodeFxBankHeader(bank, back);
    const size_t kept = bank.version >= 2 ? 32 : 28;
    check(std::memcmp(back, in, kept) == 0);
    for (size_t i = kept; i < kFxBankHeaderSize; ++i) check(back[i] == 0);
    if (bank.version < 2) check(bank.currentProgram == 0);
  } else {
    check(size < kFxBankHeaderSize);
  }
  return 0;
}
