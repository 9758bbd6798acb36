// An MP3 file that libsndfile writes, for the MPEG tests: empty when
// libsndfile was built without an MPEG encoder.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tw::plughost::test {

// `frames` frames of a mono 44.1 kHz sine, MPEG Layer III, in the bytes of
// an MP3 file (written at `path`).
inline std::vector<uint8_t> Mp3Bytes(const std::string& path, int frames) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  if (!sf_format_check(&info)) return {};
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return {};
  std::vector<float> sine(static_cast<size_t>(frames));
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = float(0.5 * std::sin(double(i) * 0.05));
  const bool written = sf_writef_float(f, sine.data(), frames) == frames;
  if (sf_close(f) != 0 || !written) return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace tw::plughost::test
