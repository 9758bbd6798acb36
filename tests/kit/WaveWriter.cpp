/*
 * Builds whole WAVE files in memory for tests. MakeWave and MakeWaveFromInts turn samples into the
 * bytes of the data chunk and differ only in how they convert; both then pass the bytes and the
 * sample count to Assemble, which checks the layout and puts the headers around them.
 * WriteWaveFile stores such an image on disk, and Sine supplies interleaved float input for
 * MakeWave.
 */
#include "tests/kit/WaveWriter.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tw::kit {

namespace {

// Keeps the low 16 bits of x and drops the rest, which is how wider values are cut to a 16-bit
// field.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

// One stored sample from an integer already in the format's range.
void PutSample(std::vector<uint8_t>& v, WaveFormat format, int32_t s) {
  // Going through unsigned keeps the two's complement bits, so -2 in 24 bits is stored as FE FF
  // FF.
  const uint32_t u = static_cast<uint32_t>(s);
  switch (format) {
    // The value must already be in unsigned form; MakeWave adds the 128 before it calls.
    case WaveFormat::Pcm8: v.push_back(static_cast<uint8_t>(u)); break;
    case WaveFormat::Pcm16: Put16(v, u); break;
    case WaveFormat::Pcm24:
      v.push_back(static_cast<uint8_t>(u));
      v.push_back(static_cast<uint8_t>(u >> 8));
      v.push_back(static_cast<uint8_t>(u >> 16));
      break;
    case WaveFormat::Pcm32:
    case WaveFormat::Float32: Put32(v, u); break;
  }
}

std::vector<uint8_t> Assemble(const WaveSpec& spec, const std::vector<uint8_t>& data, size_t samples) {
  // This check must come before the next one, which would otherwise divide by zero for 0 channels.
  if (spec.channels < 1) throw std::invalid_argument("a WAVE file needs at least one channel");
  if (samples % static_cast<size_t>(spec.channels) != 0)
    throw std::invalid_argument("sample count is not a whole number of frames");
  const bool isFloat = spec.format == WaveFormat::Float32;
  const uint32_t bytesPerSample = static_cast<uint32_t>(BitsPerSample(spec.format) / 8);
  // One frame across all channels: 24-bit stereo gives 3 * 2 = 6 bytes, and at 44100 Hz a byte
  // rate of 264600.
  const uint32_t blockAlign = bytesPerSample * static_cast<uint32_t>(spec.channels);
  const uint32_t frames = static_cast<uint32_t>(samples / static_cast<size_t>(spec.channels));

  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  Put32(out, 0);  // patched below
  PutTag(out, "WAVE");

  PutTag(out, "fmt ");
  // The two extra bytes for float are the cbSize field written below.
  Put32(out, isFloat ? 18 : 16);
  // Format tag 3 is IEEE float and 1 is integer PCM.
  Put16(out, isFloat ? 3 : 1);
  Put16(out, static_cast<uint32_t>(spec.channels));
  Put32(out, spec.sampleRate);
  Put32(out, spec.sampleRate * blockAlign);
  Put16(out, blockAlign);
  Put16(out, static_cast<uint32_t>(BitsPerSample(spec.format)));
  if (isFloat) {
    Put16(out, 0);  // cbSize
    PutTag(out, "fact");
    Put32(out, 4);
    // The fact chunk counts frames, not single samples: 200 stereo values give 100.
    Put32(out, frames);
  }

  if (spec.loop) {
    PutTag(out, "smpl");
    // 36 bytes of fixed fields plus 24 for the single loop record; another loop would need both
    // this size and the loop count changed.
    Put32(out, 36 + 24);
    Put32(out, 0);                                                                             // manufacturer
    Put32(out, 0);                                                                             // product
    // Rounded down: 44100 Hz gives 22675. A rate of 0 is written as period 0 instead of dividing
    // by it.
    Put32(out, spec.sampleRate ? static_cast<uint32_t>(1000000000ull / spec.sampleRate) : 0);  // ns per sample
    Put32(out, spec.unityNote);
    Put32(out, 0);  // pitch fraction
    Put32(out, 0);  // SMPTE format
    Put32(out, 0);  // SMPTE offset
    Put32(out, 1);  // loop count
    Put32(out, 0);  // sampler data size
    Put32(out, 0);  // cue point id
    Put32(out, spec.loop->type);
    Put32(out, spec.loop->start);
    Put32(out, spec.loop->end);
    Put32(out, 0);  // fraction
    Put32(out, spec.loop->playCount);
  }

  PutTag(out, "data");
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  // The pad byte is left out of the data size but counts in the RIFF size. Three mono 8-bit
  // samples give a data size of 3, a 48-byte file and a RIFF size of 40.
  if (data.size() % 2) out.push_back(0);

  // The RIFF size leaves out its own 8-byte header and can be known only now that all chunks are
  // in place.
  const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
  std::memcpy(out.data() + 4, &riffSize, 4);  // little-endian host
  return out;
}

}  // namespace

int BitsPerSample(WaveFormat format) {
  switch (format) {
    case WaveFormat::Pcm8: return 8;
    case WaveFormat::Pcm16: return 16;
    case WaveFormat::Pcm24: return 24;
    case WaveFormat::Pcm32:
    case WaveFormat::Float32: return 32;
  }
  // Reached only when format holds a value outside the enumeration.
  return 16;
}

std::vector<uint8_t> MakeWave(const WaveSpec& spec, const std::vector<float>& samples) {
  std::vector<uint8_t> data;
  const int bits = BitsPerSample(spec.format);
  for (float x : samples) {
    if (spec.format == WaveFormat::Float32) {
      // The bit pattern is copied unchanged, so NaN and values beyond -1..1 reach the file without
      // clamping.
      uint32_t u;
      std::memcpy(&u, &x, 4);
      Put32(data, u);
      continue;
    }
    const double full = std::ldexp(1.0, bits - 1);
    // For 16 bits, 0.5 becomes 16384, while 1.0 becomes 32768 and is clamped to 32767 below.
    // Double is needed because float cannot hold the 32-bit limit 2147483647 exactly.
    double scaled = std::nearbyint(static_cast<double>(x) * full);
    // Written as a negated test because every comparison with NaN is false. Both clamps must
    // precede the cast, which is undefined for NaN or values out of range.
    if (!(scaled >= -full)) scaled = -full;  // also NaN
    if (scaled > full - 1) scaled = full - 1;
    int32_t s = static_cast<int32_t>(scaled);
    // Moves -128..127 to 0..255, so silence is stored as 128.
    if (spec.format == WaveFormat::Pcm8) s += 128;
    PutSample(data, spec.format, s);
  }
  return Assemble(spec, data, samples.size());
}

std::vector<uint8_t> MakeWaveFromInts(const WaveSpec& spec, const std::vector<int32_t>& samples) {
  if (spec.format == WaveFormat::Float32) throw std::invalid_argument("integer samples for a float file");
  std::vector<uint8_t> data;
  // No scaling, clamping or 8-bit offset is applied: 70000 in a 16-bit file is stored as 70000 -
  // 65536 = 4464.
  for (int32_t s : samples) PutSample(data, spec.format, s);
  return Assemble(spec, data, samples.size());
}

bool WriteWaveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // If the file could not be opened, this write fails too, so the stream state returned below
  // covers both cases.
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

std::vector<float> Sine(double frequency, double amplitude, uint32_t sampleRate, uint32_t frames, int channels) {
  std::vector<float> out;
  out.reserve(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  // The phase advance per frame in radians; sampleRate must not be 0. A quarter of the sample rate
  // gives pi / 2, so the frames run 0, peak, 0, -peak, up to rounding.
  const double step = 2.0 * M_PI * frequency / sampleRate;
  for (uint32_t i = 0; i < frames; ++i) {
    // The phase is computed from the frame index rather than summed, so rounding errors do not
    // build up over a long run.
    const float v = static_cast<float>(amplitude * std::sin(step * i));
    for (int c = 0; c < channels; ++c) out.push_back(v);
  }
  return out;
}

}  // namespace tw::kit
