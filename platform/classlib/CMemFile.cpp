/*
 * Implements the file operations on one memory block, with m_position and m_fileSize marking the
 * place and the end of the content inside m_bufferSize bytes. Write and SetLength go through
 * Reserve before touching memory, as it may move the block. m_owned decides whether that block may
 * be reallocated and freed, and FreeOwned returns the object to its empty, owning state.
 */
#include "platform/classlib/CMemFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {
constexpr ULONGLONG kMaxSize = std::numeric_limits<UINT>::max();
}

CMemFile::CMemFile(UINT growBytes) : m_growBytes(growBytes ? growBytes : 1024) {}

CMemFile::CMemFile(BYTE* buffer, UINT bufferSize, UINT growBytes) { Attach(buffer, bufferSize, growBytes); }

CMemFile::~CMemFile() { FreeOwned(); }

void CMemFile::FreeOwned() {
  if (m_owned) std::free(m_buffer);
  m_buffer = nullptr;
  m_bufferSize = m_fileSize = m_position = 0;
  // An empty file counts as owning, so the next Reserve can call realloc on the null pointer,
  // which acts as malloc.
  m_owned = true;
}

void CMemFile::Attach(BYTE* buffer, UINT bufferSize, UINT growBytes) {
  FreeOwned();
  m_buffer = buffer;
  m_bufferSize = buffer ? bufferSize : 0;
  m_fileSize = m_bufferSize;
  m_position = 0;
  m_growBytes = growBytes ? growBytes : 1024;
  m_owned = false;
}

// Ownership passes without a free; the caller must know whether the block was attached or
// allocated here.
BYTE* CMemFile::Detach() {
  BYTE* b = m_buffer;
  m_buffer = nullptr;
  m_bufferSize = m_fileSize = m_position = 0;
  m_owned = true;
  return b;
}

bool CMemFile::Open(const char*, UINT, CFileException* error) {
  // A memory file has no name to open.
  if (error) *error = CFileException(CFileException::genericException);
  return false;
}

UINT CMemFile::Read(void* buffer, UINT count) {
  // Tested before the subtraction below, which would wrap around for a position past the end.
  if (m_position >= m_fileSize || count == 0) return 0;
  const ULONGLONG n = std::min<ULONGLONG>(count, m_fileSize - m_position);
  std::memcpy(buffer, m_buffer + m_position, static_cast<size_t>(n));
  m_position += n;
  return static_cast<UINT>(n);
}

void CMemFile::Reserve(ULONGLONG needed) {
  if (needed <= m_bufferSize) return;
  if (needed > kMaxSize) throw std::bad_alloc();
  // Rounds up to a multiple of m_growBytes. With 1024, a need of 1500 gives 1500 + 548 = 2048; the
  // outer remainder keeps an exact 2048 from growing by another step.
  ULONGLONG size = needed + (m_growBytes - needed % m_growBytes) % m_growBytes;
  // Rounding may pass the limit even though needed itself fits.
  if (size > kMaxSize) size = kMaxSize;
  BYTE* grown;
  if (m_owned) {
    grown = static_cast<BYTE*>(std::realloc(m_buffer, static_cast<size_t>(size)));
    // A failed realloc keeps the old block, and m_buffer still points to it, so the content
    // survives the exception.
    if (!grown) throw std::bad_alloc();
  } else {
    // Never reallocate the caller's memory: move the content to our own.
    grown = static_cast<BYTE*>(std::malloc(static_cast<size_t>(size)));
    if (!grown) throw std::bad_alloc();
    if (m_fileSize) std::memcpy(grown, m_buffer, static_cast<size_t>(m_fileSize));
    m_owned = true;
  }
  m_buffer = grown;
  m_bufferSize = size;
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  const ULONGLONG end = m_position + count;
  Reserve(end);
  // Fills the gap left by seeking past the end: with 10 bytes of content and position 15, bytes 10
  // to 14 become zero.
  if (m_position > m_fileSize) std::memset(m_buffer + m_fileSize, 0, static_cast<size_t>(m_position - m_fileSize));
  std::memcpy(m_buffer + m_position, buffer, count);
  m_position = end;
  if (end > m_fileSize) m_fileSize = end;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base = 0;
  if (from == current)
    base = static_cast<LONGLONG>(m_position);
  else if (from == end)
    base = static_cast<LONGLONG>(m_fileSize);
  // base and offset are checked before they are added, so no offset can
  // overflow the sum.
  const auto limit = static_cast<LONGLONG>(kMaxSize);
  if (offset > limit || offset < -limit) throw CFileException(CFileException::badSeek, EINVAL);
  const LONGLONG target = base + offset;
  // Thrown before m_position changes, so a refused seek leaves the place as it was.
  if (target < 0 || target > limit) throw CFileException(CFileException::badSeek, EINVAL);
  m_position = static_cast<ULONGLONG>(target);
  return m_position;
}

void CMemFile::SetLength(ULONGLONG newLength) {
  if (newLength > m_fileSize) {
    Reserve(newLength);
    // The new range may hold bytes from before an earlier shrink, which keeps the block, or
    // uninitialised memory.
    std::memset(m_buffer + m_fileSize, 0, static_cast<size_t>(newLength - m_fileSize));
  }
  m_fileSize = newLength;
  if (m_position > m_fileSize) m_position = m_fileSize;
}

// Closing drops the content, so an owned block must be copied or detached beforehand.
void CMemFile::Close() { FreeOwned(); }
