// libFuzzer target for our BMP reader. The data is copied to a buffer of
// its exact size, so a read past it is caught.
#include <vector>

#include "fuzz/gfx/DecodeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  platform::DecodedImage out = FuzzSentinel();
  std::string error;
  const platform::DecodeResult r = platform::DecodeBmpMemory(bytes, out, &error);
  CheckDecode(r, out, error, false);
  return 0;
}
