/*
 * Bytes go into a hidden sibling of the target, which replaces the target only when a commit finds
 * no failure. Open comes first, Write and WriteAt then fill the file, and Commit or Abandon ends
 * it. The first failure is kept and blocks further writes until the next Open.
 */
#include "platform/win/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::Fail(const std::string& what) {
  // Must run before another call changes errno; later failures keep the first message.
  if (!failed_) error_ = what + ": " + std::strerror(errno);
  failed_ = true;
}

bool AtomicFile::Open(const std::string& path) {
  Abandon();
  failed_ = false;
  error_.clear();
  size_ = position_ = 0;
  target_ = path;
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Sharing the target's folder keeps both names on one file system, which rename needs. For
  // "/a/b.wav" this gives "/a/.b.wav.tmp-" plus six characters that mkostemp fills in.
  temp_ = folder + "." + base + ".tmp-XXXXXX";
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    Fail("cannot write in the folder of " + path);
    temp_.clear();
    return false;
  }
  // Keep the permissions of the file we replace; a new file is readable by
  // all and writable by its owner (the temporary file starts as 0600).
  struct stat st {};
  fchmod(fd_, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  return true;
}

bool AtomicFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  auto* p = static_cast<const char*>(data);
  uint64_t at = offset;
  size_t left = size;
  while (left > 0) {
    const ssize_t n = pwrite(fd_, p, left, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write " + target_);
      return false;
    }
    p += n;
    at += static_cast<uint64_t>(n);
    left -= static_cast<size_t>(n);
  }
  // Patching earlier bytes must not shrink the size: after 1000 bytes, writing 44 at offset 0
  // leaves 1000.
  size_ = std::max(size_, at);
  return true;
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (!WriteAt(position_, data, size)) return false;
  position_ += size;
  return true;
}

bool AtomicFile::Commit() {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "nothing to commit";
    return false;
  }
  if (!failed_ && fsync(fd_) != 0) Fail("cannot flush " + target_);
  if (close(fd_) != 0) Fail("cannot close " + target_);
  // Dropped even when close failed, so Abandon cannot close a descriptor number that has since
  // been reused.
  fd_ = -1;
  if (!failed_ && rename(temp_.c_str(), target_.c_str()) != 0) Fail("cannot replace " + target_);
  if (failed_) {
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void AtomicFile::Abandon() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  AtomicFile f;
  const bool ok = f.Open(path) && f.Write(bytes.data(), bytes.size()) && f.Commit();
  if (!ok && error) *error = f.Error();
  return ok;
}

}  // namespace platform
