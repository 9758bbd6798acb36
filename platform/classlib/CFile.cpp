/*
 * Runs a binary file over a stdio stream, opened either in place or as a temporary that replaces
 * the target when Close succeeds. Open converts the name and passes it to OpenNative, which sets
 * m_file and, for a replacement, m_tempPath. Close commits the replacement; Abort drops it through
 * Discard. The destructor chooses between the two by the exception count saved at opening.
 */
#include "platform/classlib/CFile.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/classlib/Text.h"

CFile::CFile(const char* fileName, UINT openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) throw error;
}

CFile::~CFile() {
  if (!m_file) return;
  // Comparing with the count at opening, not with zero, lets a file opened and finished inside a
  // destructor during unwinding still commit: 1 > 1 is false, while a further exception makes it 2
  // > 1.
  if (std::uncaught_exceptions() > m_uncaughtAtOpen) {
    Abort();
    return;
  }
  try {
    Close();
  } catch (...) {
    Abort();
  }
}

bool CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
  const std::string path = platform::Cp1252ToUtf8(fileName ? fileName : "");
  const bool ok = OpenNative(path, openFlags, error);
  if (ok) m_strFileName = CString(fileName);
  return ok;
}

bool CFile::OpenNative(const std::string& path, UINT openFlags, CFileException* error) {
  // Reopening discards a pending replacement; call Close first to keep it.
  if (m_file) Abort();
  m_strFileName = CString(platform::Utf8ToCp1252(path));
  m_path = path;
  m_tempPath.clear();
  const UINT access = openFlags & 3u;
  const bool create = (openFlags & modeCreate) != 0;
  const bool truncate = create && !(openFlags & modeNoTruncate);
  auto fail = [&](int err) {
    if (error) *error = CFileException(CFileException::ErrnoToCause(err), err, m_strFileName);
    return false;
  };
  if (path.empty()) return fail(ENOENT);

  // modeCreate with modeWrite (0x1001) comes here; adding modeNoTruncate (0x3001) takes the
  // in-place branch.
  if (truncate && access != modeRead) {
    // Write a replacement beside the target; Close() renames it into place.
    std::string temp = path + ".tmp-XXXXXX";
    // The temporary shares the target's directory, which keeps the later rename within one file
    // system.
    const int fd = mkstemp(temp.data());
    if (fd < 0) return fail(errno);
    struct stat st {};
    // A replacement keeps the old file's permissions; a new file gets the
    // usual rw-r--r-- (reading the umask would change it for every thread).
    const mode_t mode = (::stat(path.c_str(), &st) == 0) ? (st.st_mode & 07777) : 0644;
    fchmod(fd, mode);
    m_file = fdopen(fd, access == modeReadWrite ? "w+b" : "wb");
    if (!m_file) {
      // Saved first, since close and unlink may overwrite errno.
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(err);
    }
    m_tempPath = temp;
  } else {
    const char* mode = "rb";
    if (access != modeRead) {
      // Update in place; create the file first when asked to.
      if (create) {
        // "ab" creates a missing file without cutting an existing one; "r+b" below needs the file
        // to exist.
        std::FILE* f = std::fopen(path.c_str(), "ab");
        if (!f) return fail(errno);
        std::fclose(f);
      }
      mode = "r+b";
    }
    m_file = std::fopen(path.c_str(), mode);
    if (!m_file) return fail(errno);
  }
  m_uncaughtAtOpen = std::uncaught_exceptions();
  return true;
}

void CFile::ThrowErrno(int err) const { throw CFileException(CFileException::ErrnoToCause(err), err, m_strFileName); }

UINT CFile::Read(void* buffer, UINT count) {
  if (!m_file) ThrowErrno(EBADF);
  if (count == 0) return 0;
  const size_t n = std::fread(buffer, 1, count, m_file);
  // A short count is an error only if the stream says so; otherwise it is the end of the file.
  if (n < count && std::ferror(m_file)) ThrowErrno(EIO);
  return static_cast<UINT>(n);
}

void CFile::Write(const void* buffer, UINT count) {
  if (!m_file) ThrowErrno(EBADF);
  if (count == 0) return;
  if (std::fwrite(buffer, 1, count, m_file) != count) ThrowErrno(errno ? errno : EIO);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (!m_file) ThrowErrno(EBADF);
  const int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
  if (fseeko(m_file, static_cast<off_t>(offset), whence) != 0) ThrowErrno(errno ? errno : ESPIPE);
  return GetPosition();
}

ULONGLONG CFile::GetPosition() const {
  if (!m_file) ThrowErrno(EBADF);
  const off_t p = ftello(m_file);
  if (p < 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(p);
}

ULONGLONG CFile::GetLength() const {
  if (!m_file) ThrowErrno(EBADF);
  // fstat does not see bytes still in the stdio buffer, so they are written out before the size is
  // taken.
  std::fflush(m_file);
  struct stat st {};
  if (fstat(fileno(m_file), &st) != 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG newLength) {
  if (!m_file) ThrowErrno(EBADF);
  // Bytes left in the buffer could otherwise be written after the cut and lengthen the file again.
  std::fflush(m_file);
  if (ftruncate(fileno(m_file), static_cast<off_t>(newLength)) != 0) ThrowErrno(errno);
}

void CFile::Flush() {
  if (m_file && std::fflush(m_file) != 0) ThrowErrno(errno);
}

void CFile::Close() {
  if (!m_file) return;
  std::FILE* f = m_file;
  // Cleared before anything can fail, so a throwing Close leaves the file closed and the
  // destructor does not try again.
  m_file = nullptr;
  int err = 0;
  if (std::fflush(f) != 0) err = errno;
  // The replacement's data must reach the disk before the rename makes it the target. The first
  // error wins: if the flush fails with ENOSPC, fsync and rename are skipped, the temporary is
  // removed and diskFull is thrown.
  if (!m_tempPath.empty() && err == 0 && fsync(fileno(f)) != 0) err = errno;
  if (std::fclose(f) != 0 && err == 0) err = errno;
  if (!m_tempPath.empty()) {
    if (err == 0 && std::rename(m_tempPath.c_str(), m_path.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
  }
  if (err != 0) ThrowErrno(err);
}

void CFile::Abort() {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  // Without a temporary there is nothing to undo: bytes already written in place stay.
  Discard();
}

void CFile::Discard() {
  if (!m_tempPath.empty()) {
    ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
  }
}
