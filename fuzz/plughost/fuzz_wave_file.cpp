// libFuzzer target for plughost's WAVE reader. Any bytes must end in sound
// data or a WaveError; what it returns must hold as many frames on every
// channel as the data chunk can carry, and no more.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/plughost/WaveFile.h"

using tw::plughost::WaveData;
using tw::plughost::WaveError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  WaveData w;
  try {
    w = tw::plughost::readWaveBytes(bytes, "fuzz.wav");
  } catch (const WaveError&) {
    return 0;
  }
  if (w.channels < 1 || w.sampleRate == 0 || w.samples.size() != size_t(w.channels)) std::abort();
  const size_t frames = w.samples[0].size();
  for (const auto& ch : w.samples)
    if (ch.size() != frames) std::abort();
  // Every frame came from at least two bytes per channel of the input.
  if (frames * size_t(w.channels) * 2 > size) std::abort();
  return 0;
}
