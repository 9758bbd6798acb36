// WaveWriter: WAVE files for tests (players, recorders, the plug-in host).
//
// Writes RIFF/WAVE with a "fmt " chunk (PCM 8, 16, 24, 32-bit integer or
// 32-bit IEEE float; any channel count), an optional "smpl" chunk with one
// loop, and the "data" chunk, padded to an even size as RIFF requires.
// Float files carry the 18-byte format with cbSize 0 and a "fact" chunk.
//
// Samples are given interleaved, either as floats in -1..1 (scaled by
// 2^(bits-1), rounded, clamped; 8-bit is stored unsigned with 128 as zero)
// or as integers stored as they are (for exact values in reader tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw::kit {

enum class WaveFormat { Pcm8, Pcm16, Pcm24, Pcm32, Float32 };

struct WaveLoop {
  uint32_t start = 0;      // first sample frame of the loop
  uint32_t end = 0;        // last sample frame of the loop (inclusive, as stored)
  uint32_t type = 0;       // 0 forward, 1 alternating, 2 backward
  uint32_t playCount = 0;  // 0 = for ever
};

struct WaveSpec {
  int channels = 1;
  uint32_t sampleRate = 44100;
  WaveFormat format = WaveFormat::Pcm16;
  std::optional<WaveLoop> loop;
  uint32_t unityNote = 60;  // MIDI unity note of the smpl chunk
};

int BitsPerSample(WaveFormat format);

// A damaged 28-byte WAVE file whose LIST chunk claims almost 4 GiB: a
// reader that walks chunks by their stated sizes must refuse it rather than
// walk on.
inline std::vector<uint8_t> ListChunkBeyondTheEnd() {
  return {0x52, 0x49, 0x46, 0x46, 0x92, 0x01, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x4c, 0x49,
          0x53, 0x54, 0x66, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf7, 0xff, 0xff, 0xff};
}

// The whole file from float samples (interleaved).
std::vector<uint8_t> MakeWave(const WaveSpec& spec, const std::vector<float>& samples);

// The whole file from integer samples stored as they are (interleaved; cut
// to the format's width; 8-bit values are the stored unsigned bytes). Not
// for Float32.
std::vector<uint8_t> MakeWaveFromInts(const WaveSpec& spec, const std::vector<int32_t>& samples);

// Writes bytes to path; false when it cannot be written.
bool WriteWaveFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A sine of the given frequency and amplitude, all channels alike.
std::vector<float> Sine(double frequency, double amplitude, uint32_t sampleRate, uint32_t frames, int channels = 1);

}  // namespace tw::kit
