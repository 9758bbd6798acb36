// libFuzzer target for PNG decoding through libpng, in colour and in mask
// mode. The data is copied to a buffer of its exact size, so a read past it
// is caught.
#include <vector>

#include "fuzz/gfx/DecodeCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  for (bool maskMode : {false, true}) {
    platform::DecodedImage out = FuzzSentinel();
    std::string error;
    const platform::DecodeResult r = platform::DecodePngMemory(bytes, maskMode, out, &error);
    CheckDecode(r, out, error, maskMode);
  }
  return 0;
}
