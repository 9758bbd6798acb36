// The first channel of a 32-bit float WAVE file as plughost renders it.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tw::test {

// Walks the RIFF chunks after the 12-byte header; an unreadable file, or data before any format
// chunk, adds no samples.
inline std::vector<float> WaveFirstChannel(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out;
  size_t i = 12;
  uint16_t channels = 0;
  while (i + 8 <= d.size()) {
    uint32_t size;
    std::memcpy(&size, &d[i + 4], 4);
    // Subtracting cannot wrap, since the loop condition guarantees eight header bytes; a truncated
    // chunk ends the walk.
    if (size > d.size() - i - 8) break;
    if (std::memcmp(&d[i], "fmt ", 4) == 0 && size >= 4) std::memcpy(&channels, &d[i + 10], 2);
    if (std::memcmp(&d[i], "data", 4) == 0 && channels > 0) {
      // Steps one frame at a time: stereo reads at 0, 8, 16; a partial last frame is dropped.
      for (size_t k = 0; k + 4 * channels <= size; k += 4 * channels) {
        float v;
        std::memcpy(&v, &d[i + 8 + k], 4);
        out.push_back(v);
      }
    }
    // Chunks are padded to even length: size 5 advances 14 bytes.
    i += 8 + size + (size & 1);
  }
  return out;
}

}  // namespace tw::test
