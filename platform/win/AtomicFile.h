// AtomicFile: writing a file so that readers never see half of it.
//
// The bytes go to a temporary file in the target's folder; Commit flushes
// it to disk and renames it over the target in one step. Until then the old
// file (if any) is untouched, and a failed or abandoned write leaves it as
// it was: a file is never truncated in place.
//
// Real-time: not for the audio thread (file I/O).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class AtomicFile {
public:
  AtomicFile() = default;
  ~AtomicFile();  // abandons an uncommitted write
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts writing path. False (with Error()) when the temporary file
  // cannot be made.
  bool Open(const std::string& path);

  // Appends bytes. A failure is remembered and makes Commit fail.
  bool Write(const void* data, size_t size);

  // Writes bytes at an offset (for headers patched after the data).
  bool WriteAt(uint64_t offset, const void* data, size_t size);

  // Flushes, closes and renames into place; false (target untouched) when
  // any step or an earlier write failed.
  bool Commit();

  // Throws the temporary file away.
  void Abandon();

  bool IsOpen() const { return fd_ >= 0; }
  uint64_t Size() const { return size_; }
  const std::string& Error() const { return error_; }

private:
  void Fail(const std::string& what);

  int fd_ = -1;
  bool failed_ = false;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  std::string target_;
  std::string temp_;
  std::string error_;
};

// Writes the whole file at once through AtomicFile. On failure returns false
// and sets error; the old file stays.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

}  // namespace platform
