// libFuzzer target for plughost's sound-file reader (libsndfile over bytes in
// memory). It is built twice: fuzz_wave_file runs on WAVE seeds (RIFF, RIFX,
// RF64), fuzz_sound_file on seeds of the other formats (AIFF, CAF, W64, AU,
// FLAC, Ogg, MPEG Layer III bare and in WAVE). Any bytes must end in sound data or a WaveError; what it returns
// has the same number of frames on every channel and stays within the
// whole-file limit (compressed formats may describe far more frames than
// they have bytes, so frames are not bounded by the input's size).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/plughost/WaveFile.h"

using tw::plughost::WaveData;
using tw::plughost::WaveError;

// libsndfile's Ogg and FLAC readers leave memory of the codec libraries
// behind on some damaged streams; that is theirs, not the reader's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvorbis.so\nleak:libvorbisenc.so\nleak:libogg.so\nleak:libFLAC.so\nleak:libopus.so\n";
}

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
  if (frames * size_t(w.channels) > tw::plughost::kMaxWholeFileSamples) std::abort();
  return 0;
}
