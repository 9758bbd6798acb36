// WAVE files for plughost: a streaming writer of 32-bit float files and a
// small reader (16/24/32-bit PCM and 32-bit float) for effect input.
//
// The writer writes to a temporary file beside the target and renames it
// into place on finish(), so a failed render never leaves a half-written
// file under the target name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw::plughost {

class WaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WaveWriter {
 public:
  WaveWriter(const std::string& path, int channels, uint32_t sampleRate);  // throws WaveError
  ~WaveWriter();  // discards an unfinished file
  WaveWriter(const WaveWriter&) = delete;
  WaveWriter& operator=(const WaveWriter&) = delete;

  // Appends `frames` frames from one buffer per channel.
  void write(const float* const* channels, size_t frames);
  void finish();  // patches the sizes and renames into place; throws WaveError
  uint64_t framesWritten() const { return frames_; }

 private:
  std::string path_;
  std::string tmpPath_;
  FILE* file_ = nullptr;
  int channels_;
  uint32_t sampleRate_;
  uint64_t frames_ = 0;
  std::vector<float> interleaved_;
};

struct WaveData {
  int channels = 0;
  uint32_t sampleRate = 0;
  std::vector<std::vector<float>> samples;  // one vector per channel
};

WaveData readWaveFile(const std::string& path);  // throws WaveError
// The same from bytes already in memory; `name` starts the error messages.
WaveData readWaveBytes(const std::vector<uint8_t>& bytes, const std::string& name);  // throws WaveError

}  // namespace tw::plughost
