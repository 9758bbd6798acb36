#include "tools/plughost/WaveFile.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace tw::plughost {

namespace {

void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// RIFF header, fmt chunk (IEEE float, 18 bytes), fact chunk, data header.
constexpr size_t kHeaderSize = 12 + 8 + 18 + 8 + 4 + 8;

void header(uint8_t* h, int channels, uint32_t rate, uint64_t frames) {
  uint32_t dataBytes = uint32_t(frames * channels * 4);
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, uint32_t(kHeaderSize - 8 + dataBytes));
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put32(h + 16, 18);
  put16(h + 20, 3);  // IEEE float
  put16(h + 22, uint16_t(channels));
  put32(h + 24, rate);
  put32(h + 28, rate * channels * 4);
  put16(h + 32, uint16_t(channels * 4));
  put16(h + 34, 32);
  put16(h + 36, 0);
  std::memcpy(h + 38, "fact", 4);
  put32(h + 42, 4);
  put32(h + 46, uint32_t(frames));
  std::memcpy(h + 50, "data", 4);
  put32(h + 54, dataBytes);
}

}  // namespace

WaveWriter::WaveWriter(const std::string& path, int channels, uint32_t sampleRate)
    : path_(path), channels_(channels), sampleRate_(sampleRate) {
  if (channels < 1 || channels > 64) throw WaveError("cannot write a WAVE file with " + std::to_string(channels) + " channels");
  tmpPath_ = path + ".tmp-" + std::to_string(getpid());
  file_ = std::fopen(tmpPath_.c_str(), "wb");
  if (file_ == nullptr) throw WaveError("cannot write " + path + ": " + std::strerror(errno));
  uint8_t h[kHeaderSize];
  header(h, channels_, sampleRate_, 0);
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) throw WaveError("cannot write " + path);
}

WaveWriter::~WaveWriter() {
  if (file_ != nullptr) {
    std::fclose(file_);
    std::remove(tmpPath_.c_str());
  }
}

void WaveWriter::write(const float* const* channels, size_t frames) {
  if (file_ == nullptr) throw WaveError("WAVE file already finished");
  // Data beyond 4 GiB does not fit the RIFF sizes.
  if ((frames_ + frames) * channels_ * 4 + kHeaderSize > 0xFFFFFFFFull)
    throw WaveError("render too long for a WAVE file: " + path_);
  interleaved_.resize(frames * channels_);
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels_; ++c) interleaved_[f * channels_ + c] = channels[c][f];
  static_assert(sizeof(float) == 4);
  if (std::fwrite(interleaved_.data(), sizeof(float), interleaved_.size(), file_) != interleaved_.size())
    throw WaveError("cannot write " + path_ + ": " + std::strerror(errno));
  frames_ += frames;
}

void WaveWriter::finish() {
  if (file_ == nullptr) return;
  uint8_t h[kHeaderSize];
  header(h, channels_, sampleRate_, frames_);
  bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok || std::rename(tmpPath_.c_str(), path_.c_str()) != 0) {
    std::remove(tmpPath_.c_str());
    throw WaveError("cannot write " + path_ + ": " + std::strerror(errno));
  }
}

WaveData readWaveFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw WaveError("cannot open WAVE file " + path);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return readWaveBytes(b, path);
}

WaveData readWaveBytes(const std::vector<uint8_t>& b, const std::string& path) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    throw WaveError(path + ": not a WAVE file");
  int format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    uint32_t size = get32(b.data() + pos + 4);
    if (size > b.size() - pos - 8) throw WaveError(path + ": truncated chunk");
    const uint8_t* body = b.data() + pos + 8;
    if (std::memcmp(b.data() + pos, "fmt ", 4) == 0) {
      if (size < 16) throw WaveError(path + ": short fmt chunk");
      format = get16(body);
      channels = get16(body + 2);
      rate = get32(body + 4);
      bits = get16(body + 14);
      if (format == 0xFFFE && size >= 26) format = get16(body + 24);  // extensible: sub-format
    } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
      data = body;
      dataSize = size;
    }
    pos += 8 + size + (size & 1);
  }
  if (data == nullptr || channels < 1 || channels > 64 || rate == 0)
    throw WaveError(path + ": no usable fmt and data chunks");
  bool isFloat = format == 3 && bits == 32;
  bool isPcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
  if (!isFloat && !isPcm) throw WaveError(path + ": unsupported sample format");
  size_t bytesPerSample = size_t(bits / 8);
  size_t frames = dataSize / (bytesPerSample * channels);
  WaveData w;
  w.channels = channels;
  w.sampleRate = rate;
  w.samples.assign(channels, std::vector<float>(frames));
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      const uint8_t* p = data + (f * channels + c) * bytesPerSample;
      float v;
      if (isFloat) {
        uint32_t bitsv = get32(p);
        std::memcpy(&v, &bitsv, 4);
      } else if (bits == 16) {
        v = int16_t(get16(p)) / 32768.0f;
      } else if (bits == 24) {
        int32_t s = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
        v = float(s / 8388608.0);
      } else {
        v = float(int32_t(get32(p)) / 2147483648.0);
      }
      w.samples[c][f] = v;
    }
  }
  return w;
}

}  // namespace tw::plughost
