// libFuzzer target: any bytes as the WAVE file of the wave player; the
// chunk walk must keep the data it finds inside the file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modules/wave/ug_wave_in.h"
#include "platform/classlib/CMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> image(data, data + size);
  CMemFile file(image.empty() ? nullptr : image.data(), static_cast<UINT>(image.size()));
  tw::WaveChunks chunks;
  if (!tw::ReadWaveChunks(file, chunks)) return 0;
  if (chunks.dataOffset >= 0 && uint64_t(chunks.dataOffset) + chunks.dataSize > size) abort();
  return 0;
}
