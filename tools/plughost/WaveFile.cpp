#include "tools/plughost/WaveFile.h"

#include "tools/plughost/HiddenStderr.h"
#include "tools/plughost/ReadWatchdog.h"
#include "tools/plughost/SoundLayout.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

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

namespace {

// One call into libsndfile: its work held against the read bound, and what its
// codecs print hidden when the reader was asked to.
class LibraryCall {
public:
  LibraryCall(ReadWatchdog* watchdog, LibraryOutput output) : guard_(watchdog) {
    if (output == LibraryOutput::Hidden) hidden_.emplace();
  }

private:
  ReadWatchdog::Guard guard_;
  std::optional<HiddenStderr> hidden_;
};

// libsndfile's code for "File does not exist or is not a regular file". The
// reader hands it bytes through its own I/O and it opens nothing by name, so
// here the code means only that a codec found no sound data it could decode
// (the MPEG decoder's answer to data without a whole frame).
constexpr int kLibraryBadFile = 7;

// Why libsndfile refused `file` (null: the file it could not open).
std::string failure(SNDFILE* file) {
  if (sf_error(file) == kLibraryBadFile) return "the file is damaged: its sound data cannot be decoded";
  return reason(file);
}

}  // namespace

// What libsndfile reads, through its virtual I/O: the layout's header, then
// the layout's range of the file (or of bytes in memory).
struct WaveReader::Source {
  int fd = -1;
  const std::vector<uint8_t>* bytes = nullptr;
  uint64_t length = 0;  // of the file or the bytes
  SoundLayout layout;
  int64_t position = 0;
  // The watchdog, while the file is being opened (null otherwise, or when
  // nothing is watched): told which bytes each read returned, of the file
  // for plughost's walk and of what libsndfile reads for its open, so that
  // a step of opening may work for as long as the bytes it has read allow.
  ReadWatchdog* opening = nullptr;

  ~Source() {
    if (fd >= 0) ::close(fd);
  }
  int64_t size() const { return int64_t(layout.header.size() + layout.dataBytes); }

  // A read of the step of opening under way has returned `n` bytes at `at`.
  void returned(uint64_t at, uint64_t n) const {
    if (opening != nullptr) opening->readReturned(at, n);
  }

  // Up to n bytes of the file at `at` (fewer at its end or an error). In a
  // step of opening, returned() follows.
  size_t readFile(uint64_t at, uint8_t* out, size_t n) const {
    if (opening != nullptr) opening->readStarts();
    if (at >= length) return 0;
    n = size_t(std::min<uint64_t>(n, length - at));
    if (bytes != nullptr) {
      std::memcpy(out, bytes->data() + at, n);
      return n;
    }
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd, out + done, n - done, off_t(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += size_t(got);
    }
    return done;
  }

  static sf_count_t vLength(void* user) { return static_cast<Source*>(user)->size(); }
  static sf_count_t vSeek(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<Source*>(user);
    const int64_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->size() : 0;
    // The offset is libsndfile's, from a header it has read: kept in range.
    const int64_t to = base + std::clamp<int64_t>(offset, -s->size(), s->size());
    s->position = std::clamp<int64_t>(to, 0, s->size());
    return s->position;
  }
  static sf_count_t vRead(void* out, sf_count_t count, void* user) {
    auto* s = static_cast<Source*>(user);
    auto* to = static_cast<uint8_t*>(out);
    const std::vector<uint8_t>& header = s->layout.header;
    const int64_t from = s->position, want = std::clamp<int64_t>(count, 0, s->size() - from);
    int64_t done = 0;
    if (s->position < int64_t(header.size()) && want > 0) {
      const int64_t n = std::min<int64_t>(want, int64_t(header.size()) - s->position);
      std::memcpy(to, header.data() + s->position, size_t(n));
      done = n;
    }
    if (done < want) {
      const uint64_t at = s->layout.dataOffset + uint64_t(s->position + done) - header.size();
      done += int64_t(s->readFile(at, to + done, size_t(want - done)));
    }
    s->position += done;
    s->returned(uint64_t(from), uint64_t(done));
    return done;
  }
  static sf_count_t vWrite(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t vTell(void* user) { return static_cast<Source*>(user)->position; }

  // The walk of a file's chunks reads a few bytes at a time (a chunk's
  // header, the fields it checks): a window of the file read ahead serves a
  // run of small chunks with one system call, where a read for each would
  // make opening a file of many small chunks many times slower.
  class ReadAhead {
  public:
    explicit ReadAhead(Source& source) : source_(source), window_(kWindow) {}
    bool read(uint64_t offset, uint8_t* out, size_t n) {
      if (n > kWindow / 2) {
        const size_t got = source_.readFile(offset, out, n);
        source_.returned(offset, got);
        return got == n;
      }
      if (offset < start_ || offset - start_ > held_ || held_ - (offset - start_) < n) {
        start_ = offset;
        held_ = source_.readFile(offset, window_.data(), kWindow);
        source_.returned(start_, held_);
        if (held_ < n) return false;
      }
      std::memcpy(out, window_.data() + (offset - start_), n);
      return true;
    }

  private:
    static constexpr size_t kWindow = 4096;
    Source& source_;
    std::vector<uint8_t> window_;
    uint64_t start_ = 0;
    size_t held_ = 0;
  };
};

WaveReader::WaveReader() : source_(std::make_unique<Source>()) {}

namespace {

// What an input that is not a regular file is, for the reader's refusal;
// empty for a regular file. libsndfile reads a file by seeking about it,
// which a pipe or a device cannot do, and a folder holds no sound.
std::string notAFile(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (S_ISFIFO(st.st_mode)) return "it is a pipe, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
  if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
  return "it is not a file";
}

}  // namespace

WaveReader::WaveReader(const std::string& path, ReadDeadline deadline, LibraryOutput output, const WorkClock* clock)
    : WaveReader() {
  output_ = output;
  // Opened without waiting (a pipe that no one writes would keep open()
  // waiting), and refused at once unless it is a regular file.
  source_->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (source_->fd < 0) throw WaveError("cannot read sound file " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(source_->fd, &st) != 0) throw WaveError("cannot read sound file " + path + ": " + std::strerror(errno));
  if (const std::string what = notAFile(st); !what.empty())
    throw WaveError("cannot read sound file " + path + ": " + what);
  if (const int flags = ::fcntl(source_->fd, F_GETFL); flags >= 0) ::fcntl(source_->fd, F_SETFL, flags & ~O_NONBLOCK);
  source_->length = uint64_t(st.st_size);
  if (deadline == ReadDeadline::EndProcess) {
    const std::chrono::nanoseconds bound = readBound();
    const uint64_t memory = readMemoryBound();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g",
                  double(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count()) / 1000.0);
    const std::string refused = "plughost: cannot read sound file " + path + ": the file is damaged or unreadable (";
    watchdog_ = std::make_unique<ReadWatchdog>(
        ReadWatchdog::Bounds{bound, memory},
        ReadWatchdog::Lines{refused + "reading it did not end within " + seconds + " s)",
                            refused + "reading it needed more than " + std::to_string(memory >> 20) + " MiB of memory)",
                            refused + "reading it ran out of memory)"},
        clock != nullptr ? *clock : WorkClock::processorTime());
  }
  try {
    open(path);
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
}

void WaveReader::outOfMemory() {
  if (watchdog_ != nullptr) watchdog_->outOfMemory();
  throw;
}

void WaveReader::open(const std::string& name) {
  Source& s = *source_;
  if (s.length == 0) throw WaveError("cannot read sound file " + name + ": it is empty");
  // Each step of opening may read the whole file: it may work for as long
  // as the distinct bytes it has read allow (ReadWatchdog::readReturned).
  s.opening = watchdog_.get();
  std::string why;
  {
    ReadWatchdog::Guard walk(watchdog_.get());
    Source::ReadAhead ahead(s);
    why = layOutSoundFile(
        s.length, [&ahead](uint64_t offset, uint8_t* out, size_t n) { return ahead.read(offset, out, n); }, s.layout);
  }
  if (!why.empty()) throw WaveError("cannot read sound file " + name + ": " + why);
  SF_VIRTUAL_IO io{Source::vLength, Source::vSeek, Source::vRead, Source::vWrite, Source::vTell};
  SF_INFO info{};
  {
    // It reads what the format puts before the samples as it goes (all of
    // a FLAC file's metadata blocks).
    LibraryCall call(watchdog_.get(), output_);
    file_ = sf_open_virtual(&io, SFM_READ, &info, source_.get());
  }
  s.opening = nullptr;
  if (file_ == nullptr) throw WaveError("cannot read sound file " + name + ": " + failure(nullptr));
  name_ = name;
  if (info.channels < 1 || info.channels > 64 || info.samplerate <= 0) {
    close();
    throw WaveError(name + ": " + std::to_string(info.channels) + " channels at " + std::to_string(info.samplerate) +
                    " Hz cannot be played");
  }
  channels_ = info.channels;
  sampleRate_ = static_cast<uint32_t>(info.samplerate);
}

WaveReader::~WaveReader() { close(); }

void WaveReader::close() {
  if (file_ == nullptr) return;
  LibraryCall call(watchdog_.get(), output_);
  sf_close(file_);
  file_ = nullptr;
}

void WaveReader::removeOnDeadline(const std::string& path) {
  if (watchdog_ == nullptr) return;
  try {
    watchdog_->removeOnExpiry(path);
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
}

size_t WaveReader::read(float* const* channels, size_t frames) {
  size_t done = 0;
  try {
    while (done < frames) {
      if (next_ == held_ && !refill(frames - done)) break;
      const size_t n = std::min(frames - done, held_ - next_);
      const float* from = interleaved_.data() + next_ * size_t(channels_);
      for (size_t f = 0; f < n; ++f)
        for (int c = 0; c < channels_; ++c) channels[c][done + f] = from[f * size_t(channels_) + size_t(c)];
      next_ += n;
      done += n;
    }
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
  return done;
}

// One library call decodes the next frames into the buffer: at least
// kReadAhead, so that a caller reading small blocks (a render's 512 frames)
// makes few calls, each with its fixed cost and the bound's, and at most
// kFramesPerCall, so that the read bound holds for each call and a call's
// work stays bounded whatever the caller asks for. Frames the library
// decoded before it failed are read first; the failure is told when they
// are used up.
bool WaveReader::refill(size_t wanted) {
  constexpr size_t kReadAhead = 4096, kFramesPerCall = 65536;
  next_ = held_ = 0;
  if (!failure_.empty()) throw WaveError(failure_);
  if (atEnd_) return false;
  const size_t want = std::clamp(wanted, kReadAhead, kFramesPerCall);
  interleaved_.resize(want * size_t(channels_));
  sf_count_t got;
  {
    LibraryCall call(watchdog_.get(), output_);
    got = sf_readf_float(file_, interleaved_.data(), static_cast<sf_count_t>(want));
  }
  const bool broken = got < 0 || got > sf_count_t(want);
  if (broken || sf_error(file_) != SF_ERR_NO_ERROR) {
    failure_ = "cannot read sound file " + name_ + ": " + failure(file_);
    if (broken) got = 0;
  }
  held_ = size_t(got);
  atEnd_ = held_ < want;
  if (held_ == 0 && !failure_.empty()) throw WaveError(failure_);
  return held_ > 0;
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
    WaveReader r;
    r.source_->bytes = &bytes;
    r.source_->length = bytes.size();
    r.open(name);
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
