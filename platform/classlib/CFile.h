// Files of the class library: CFile is a binary disk file (stdio
// underneath), CMemFile (CMemFile.h) a file over a block of memory. Archives
// read and write through either.
//
// File names are the system's 8-bit texts (Windows-1252); they are turned
// into UTF-8 here, at the operating system. Separators and case are the
// caller's business (platform/win resolves stored names to real paths).
//
// A file opened with modeCreate and without modeNoTruncate is written to a
// temporary file beside the target and renamed into place by Close(), so a
// failed or interrupted write never leaves a cut file where the old one
// was. When the object is destroyed while an exception is unwinding, or
// Abort() is called, the temporary file is removed and the old file stays.
//
// Not for the audio thread: every call may touch the disk.
#pragma once

#include <cstdio>
#include <string>

#include "platform/classlib/CException.h"
#include "platform/classlib/CString.h"
#include "platform/classlib/Types.h"

class CFile {
public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Opens or throws CFileException.
  CFile(const char* fileName, UINT openFlags);
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // fileName is Windows-1252 text; false (and the cause in *error) on failure.
  virtual bool Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
  // The same with a path already in the operating system's form (UTF-8).
  bool OpenNative(const std::string& path, UINT openFlags, CFileException* error = nullptr);

  // Reads up to count bytes; returns how many were read (fewer at the end).
  virtual UINT Read(void* buffer, UINT count);
  // Writes all bytes or throws CFileException.
  virtual void Write(const void* buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  ULONGLONG SeekToBegin() { return Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG newLength);
  virtual void Flush();
  // Closes; a pending replacement is renamed into place (throws on failure).
  virtual void Close();
  // Closes without throwing; a pending replacement is discarded.
  virtual void Abort();

  bool IsOpen() const { return m_file != nullptr; }
  const CString& GetFilePath() const { return m_strFileName; }

protected:
  [[noreturn]] void ThrowErrno(int err) const;

private:
  void Discard();

  std::FILE* m_file = nullptr;
  CString m_strFileName;
  std::string m_path;      // the target path (UTF-8)
  std::string m_tempPath;  // non-empty while writing a replacement
  int m_uncaughtAtOpen = 0;
};
