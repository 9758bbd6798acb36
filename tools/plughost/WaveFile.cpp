#include "tools/plughost/WaveFile.h"

#include "tools/plughost/RiffChunkCheck.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tw::plughost {

namespace {

std::string lowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

struct OutputFormat {
  const char* extension;
  int format;
};
// ".wav" first: a name without an extension gets it too.
const OutputFormat kOutputFormats[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},  {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT}, {"aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    {"caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},  {"au", SF_FORMAT_AU | SF_FORMAT_FLOAT},
    {"w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},  {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
};

// The format of the path's extension, 0 when none fits.
int formatFor(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext.empty()) return kOutputFormats[0].format;
  for (const OutputFormat& f : kOutputFormats)
    if (ext == f.extension) return f.format;
  return 0;
}

}  // namespace

bool writableExtension(const std::string& path) { return formatFor(path) != 0; }

std::string writableExtensions() {
  std::string list;
  for (const OutputFormat& f : kOutputFormats) list += (list.empty() ? "." : ", .") + std::string(f.extension);
  return list;
}

namespace {

// libsndfile's reason, without its trailing full stop.
std::string reason(SNDFILE* file) {
  std::string r = sf_strerror(file);
  while (!r.empty() && (r.back() == '.' || r.back() == '\n')) r.pop_back();
  return r;
}

// Virtual I/O over bytes in memory.
struct Memory {
  const std::vector<uint8_t>* bytes;
  int64_t* position;
};
sf_count_t memLength(void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes->size()); }
sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<Memory*>(user);
  const auto size = static_cast<int64_t>(m->bytes->size());
  int64_t base = whence == SEEK_CUR ? *m->position : whence == SEEK_END ? size : 0;
  *m->position = std::clamp<int64_t>(base + offset, 0, size);
  return *m->position;
}
sf_count_t memRead(void* out, sf_count_t count, void* user) {
  auto* m = static_cast<Memory*>(user);
  const auto size = static_cast<int64_t>(m->bytes->size());
  const int64_t n = std::clamp<int64_t>(count, 0, size - *m->position);
  if (n > 0) std::memcpy(out, m->bytes->data() + *m->position, static_cast<size_t>(n));
  *m->position += n;
  return n;
}
sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memTell(void* user) { return *static_cast<Memory*>(user)->position; }

// The chunks of a WAVE file are checked before libsndfile walks them
// (RiffChunkCheck.h): a size that wraps can keep its walk going for ever.
std::string riffDamage(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};  // libsndfile says why
  std::string why;
  if (fseeko(f, 0, SEEK_END) == 0) {
    const off_t length = ftello(f);
    if (length > 0)
      why = riffChunkDamage(static_cast<uint64_t>(length), [f](uint64_t offset, uint8_t* out, size_t n) {
        return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
      });
  }
  std::fclose(f);
  return why;
}

std::string riffDamage(const std::vector<uint8_t>& bytes) {
  return riffChunkDamage(bytes.size(), [&bytes](uint64_t offset, uint8_t* out, size_t n) {
    if (offset > bytes.size() || n > bytes.size() - offset) return false;
    std::memcpy(out, bytes.data() + offset, n);
    return true;
  });
}

}  // namespace

// --- writer ---

WaveWriter::WaveWriter(const std::string& path, int channels, uint32_t sampleRate) : path_(path), channels_(channels) {
  if (channels < 1 || channels > 64)
    throw WaveError("cannot write a sound file with " + std::to_string(channels) + " channels");
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = channels;
  info.format = formatFor(path);
  if (info.format == 0)
    throw WaveError("cannot write " + path + ": plughost writes only " + writableExtensions() + " files");
  wave_ = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
  if (!sf_format_check(&info))
    throw WaveError("cannot write " + path + ": the format of its extension does not take " + std::to_string(channels) +
                    " channels at " + std::to_string(sampleRate) + " Hz");
  tmpPath_ = path + ".tmp-" + std::to_string(getpid());
  file_ = sf_open(tmpPath_.c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) {
    const std::string why = reason(nullptr);
    std::remove(tmpPath_.c_str());
    throw WaveError("cannot write " + path + ": " + why);
  }
  // A plain float WAVE file: no peak chunk that the file's end must patch.
  sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

WaveWriter::~WaveWriter() {
  if (file_ != nullptr) {
    sf_close(file_);
    std::remove(tmpPath_.c_str());
  }
}

void WaveWriter::write(const float* const* channels, size_t frames) {
  if (file_ == nullptr) throw WaveError("sound file already finished: " + path_);
  // Data beyond 4 GiB does not fit the RIFF sizes.
  if (wave_ && (frames_ + frames) * channels_ * 4 + 80 > 0xFFFFFFFFull)
    throw WaveError("render too long for a WAVE file: " + path_);
  interleaved_.resize(frames * channels_);
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels_; ++c) interleaved_[f * channels_ + c] = channels[c][f];
  if (sf_writef_float(file_, interleaved_.data(), static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames))
    throw WaveError("cannot write " + path_ + ": " + reason(file_));
  frames_ += frames;
}

void WaveWriter::finish() {
  if (file_ == nullptr) return;
  const bool ok = sf_close(file_) == 0;
  file_ = nullptr;
  if (!ok || std::rename(tmpPath_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    std::remove(tmpPath_.c_str());
    throw WaveError("cannot write " + path_ + ": " + (ok ? std::strerror(error) : "the file could not be closed"));
  }
}

// --- reader ---

WaveReader::WaveReader(const std::string& path) {
  if (const std::string why = riffDamage(path); !why.empty())
    throw WaveError("cannot read sound file " + path + ": " + why);
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) throw WaveError("cannot read sound file " + path + ": " + reason(nullptr));
  take(f, info.channels, info.samplerate, path);
}

void WaveReader::take(SNDFILE* file, int channels, int rate, const std::string& name) {
  file_ = file;
  name_ = name;
  if (channels < 1 || channels > 64 || rate <= 0) {
    sf_close(file_);
    file_ = nullptr;
    throw WaveError(name + ": " + std::to_string(channels) + " channels at " + std::to_string(rate) +
                    " Hz cannot be played");
  }
  channels_ = channels;
  sampleRate_ = static_cast<uint32_t>(rate);
}

WaveReader::~WaveReader() {
  if (file_ != nullptr) sf_close(file_);
}

size_t WaveReader::read(float* const* channels, size_t frames) {
  interleaved_.resize(frames * channels_);
  const sf_count_t got = sf_readf_float(file_, interleaved_.data(), static_cast<sf_count_t>(frames));
  if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) throw WaveError(name_ + ": " + reason(file_));
  const auto n = static_cast<size_t>(got);
  for (size_t f = 0; f < n; ++f)
    for (int c = 0; c < channels_; ++c) channels[c][f] = interleaved_[f * channels_ + c];
  return n;
}

struct WaveReaderAccess {
  static WaveData readAll(WaveReader& r) {
    WaveData w;
    w.channels = r.channels();
    w.sampleRate = r.sampleRate();
    w.samples.assign(static_cast<size_t>(w.channels), {});
    constexpr size_t kBlock = 4096;
    std::vector<std::vector<float>> block(static_cast<size_t>(w.channels), std::vector<float>(kBlock));
    std::vector<float*> ptr;
    for (auto& b : block) ptr.push_back(b.data());
    for (;;) {
      const size_t n = r.read(ptr.data(), kBlock);
      if (n == 0) break;
      if ((w.samples[0].size() + n) * static_cast<size_t>(w.channels) > kMaxWholeFileSamples)
        throw WaveError(r.name_ + ": too long to read whole");
      for (int c = 0; c < w.channels; ++c)
        w.samples[c].insert(w.samples[c].end(), block[c].begin(), block[c].begin() + n);
    }
    return w;
  }
  static WaveData fromBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
    if (const std::string why = riffDamage(bytes); !why.empty())
      throw WaveError("cannot read sound file " + name + ": " + why);
    // Declared before the reader: the file is closed while they live.
    int64_t position = 0;
    Memory memory{&bytes, &position};
    WaveReader r;
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (f == nullptr) throw WaveError("cannot read sound file " + name + ": " + reason(nullptr));
    r.take(f, info.channels, info.samplerate, name);
    return readAll(r);
  }
};

WaveData readWaveFile(const std::string& path) {
  WaveReader r(path);
  return WaveReaderAccess::readAll(r);
}

WaveData readWaveBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
  return WaveReaderAccess::fromBytes(bytes, name);
}

}  // namespace tw::plughost
