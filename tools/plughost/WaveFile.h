// Sound files for plughost, through libsndfile: a streaming writer (32-bit
// float WAVE, or the format the file name's extension names), a streaming
// reader of whatever libsndfile reads (16/24/32-bit integer, float, FLAC,
// AIFF, ...) for effect input, and whole-file readers for tests and fuzzing.
//
// The writer writes to a temporary file beside the target and renames it
// into place on finish(), so a failed render never leaves a half-written
// file under the target name.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace tw::plughost {

class WaveError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// True when the writer can write the format that path's extension names
// (a name without an extension gets WAVE); writableExtensions lists them.
bool writableExtension(const std::string& path);
std::string writableExtensions();

class WaveWriter {
public:
  // The format follows the extension of `path`: ".flac" (24-bit), ".aif"/
  // ".aiff", ".caf", ".au", ".w64" (32-bit float) and ".ogg" (Vorbis);
  // ".wav" and a name without an extension get a 32-bit float WAVE file.
  // Any other extension is refused (WaveError).
  WaveWriter(const std::string& path, int channels, uint32_t sampleRate);  // throws WaveError
  ~WaveWriter();                                                           // discards an unfinished file
  WaveWriter(const WaveWriter&) = delete;
  WaveWriter& operator=(const WaveWriter&) = delete;

  // Appends `frames` frames from one buffer per channel.
  void write(const float* const* channels, size_t frames);
  void finish();  // closes and renames into place; throws WaveError
  uint64_t framesWritten() const { return frames_; }
  // The name the file is written under until finish() renames it.
  const std::string& temporaryPath() const { return tmpPath_; }

private:
  std::string path_;
  std::string tmpPath_;
  SNDFILE* file_ = nullptr;
  int channels_;
  bool wave_ = true;  // a WAVE file: its sizes end at 4 GiB
  uint64_t frames_ = 0;
  std::vector<float> interleaved_;
};

class ReadWatchdog;
class WorkClock;

// Whether reading a file ends the process when it takes too long or too
// much memory.
enum class ReadDeadline {
  None,
  // Once plughost's own walk of the file's chunks, or libsndfile's open,
  // has worked readBound() and ReadWatchdog::kWorkPerGiB for each GiB of
  // distinct bytes it has read, or one other call into libsndfile (reading
  // a block, closing the file) has worked readBound() in all, or the
  // process's resident size has passed readMemoryBound() while one of them
  // is under way, or reading runs out of memory, plughost says the file is
  // damaged or unreadable and ends with status 1 (ReadWatchdog.h).
  EndProcess,
};

// What the sound file libraries print while the reader calls them: notes
// of their own about damaged data, which the reader's error says better.
enum class LibraryOutput {
  Shown,
  // Kept off standard error (HiddenStderr.h): for plughost's command line.
  Hidden,
};

// Reads a sound file block by block; anything but a regular file (a
// folder, a pipe, a device) is refused before the library sees it. WAVE,
// AIFF and CAF files reach libsndfile as a canonical header and their
// samples (SoundLayout.h); a file whose chunks do not hold together is
// refused as damaged, and so is one whose sound data the library's codec
// cannot decode.
class WaveReader {
public:
  // `clock`: what the deadline counts (null: the reading thread's processor
  // time). An empty file is refused.
  explicit WaveReader(const std::string& path, ReadDeadline deadline = ReadDeadline::None,
                      LibraryOutput output = LibraryOutput::Shown,
                      const WorkClock* clock = nullptr);  // throws WaveError
  ~WaveReader();
  WaveReader(const WaveReader&) = delete;
  WaveReader& operator=(const WaveReader&) = delete;

  int channels() const { return channels_; }
  uint32_t sampleRate() const { return sampleRate_; }
  // Fills up to `frames` frames of each channel buffer; returns the frames
  // read (fewer only at the end of the file). Throws WaveError when the
  // file cannot be read.
  size_t read(float* const* channels, size_t frames);
  // With ReadDeadline::EndProcess: a file to remove if the deadline passes.
  void removeOnDeadline(const std::string& path);

private:
  friend struct WaveReaderAccess;
  struct Source;
  WaveReader();
  void open(const std::string& name);
  void close();
  // In a handler of std::bad_alloc: with a deadline, ends the process with
  // the watchdog's line (nothing is left to allocate a message with);
  // without, passes the exception on.
  [[noreturn]] void outOfMemory();
  bool refill(size_t wanted);
  std::string name_;
  std::unique_ptr<Source> source_;          // what libsndfile reads; outlives file_
  std::unique_ptr<ReadWatchdog> watchdog_;  // the walk of the file's chunks, and each call into libsndfile
  LibraryOutput output_ = LibraryOutput::Shown;
  SNDFILE* file_ = nullptr;
  int channels_ = 0;
  uint32_t sampleRate_ = 0;
  // Frames decoded and not yet read: interleaved_ holds held_ frames, of
  // which next_ have been read.
  std::vector<float> interleaved_;
  size_t next_ = 0, held_ = 0;
  bool atEnd_ = false;   // the library has no frames left
  std::string failure_;  // why the library failed, told once the frames before are read
};

struct WaveData {
  int channels = 0;
  uint32_t sampleRate = 0;
  std::vector<std::vector<float>> samples;  // one vector per channel
};

// Longest file the whole-file readers take (samples over all channels):
// compressed files can describe far more than they hold.
constexpr uint64_t kMaxWholeFileSamples = uint64_t(1) << 27;

WaveData readWaveFile(const std::string& path);  // throws WaveError
// The same from bytes already in memory; `name` starts the error messages.
WaveData readWaveBytes(const std::vector<uint8_t>& bytes, const std::string& name);  // throws WaveError

}  // namespace tw::plughost
