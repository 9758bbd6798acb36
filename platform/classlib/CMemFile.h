// CMemFile: a file over a block of memory.
//
// Either the file owns its block (created empty, grown in steps of
// growBytes with malloc/realloc) or it is attached to the caller's bytes,
// which are then the file's content (length = size) and are never freed
// or reallocated here: when a write needs more room than an attached block
// has, the content moves to a block of the file's own. Detach() hands the
// current block to the caller (free() it when the file owned it) and leaves
// the file empty.
//
// Reads past the end return fewer bytes; seeking past the end is allowed
// and a write there fills the gap with zeros. Sizes are limited to 32 bits
// as in the stored formats.
//
// Real-time: reading and seeking do not allocate; writing may.
#pragma once

#include "platform/classlib/CFile.h"

class CMemFile : public CFile {
public:
  explicit CMemFile(UINT growBytes = 1024);
  CMemFile(BYTE* buffer, UINT bufferSize, UINT growBytes = 0);
  ~CMemFile() override;

  void Attach(BYTE* buffer, UINT bufferSize, UINT growBytes = 0);
  BYTE* Detach();

  bool Open(const char*, UINT, CFileException* error = nullptr) override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override { return m_position; }
  ULONGLONG GetLength() const override { return m_fileSize; }
  void SetLength(ULONGLONG newLength) override;
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }

  // The content (GetLength() bytes); valid until the next write or Close.
  const BYTE* GetData() const { return m_buffer; }

private:
  void Reserve(ULONGLONG needed);
  void FreeOwned();

  BYTE* m_buffer = nullptr;
  ULONGLONG m_bufferSize = 0;
  ULONGLONG m_fileSize = 0;
  ULONGLONG m_position = 0;
  UINT m_growBytes = 1024;
  bool m_owned = true;
};
